// URL opener and settings.
#include "platform/system.h"

#include <cctype>
#include <cstdlib>

namespace tu {

namespace {
// Built on first use, so it is ready even when called from another file's static initialiser.
std::string& last() {
    static std::string s;
    return s;
}
std::function<void(const std::string&)>& opener() {
    static std::function<void(const std::string&)> f;
    return f;
}
}  // namespace

void System::openUrl(const std::string& url) {
    last() = url;
    if (opener()) opener()(url);
}
// The reference is to the live record: the next openUrl() or clearLastUrl() changes what the
// caller sees.
const std::string& System::lastUrl() { return last(); }
void System::clearLastUrl() { last().clear(); }
void System::setUrlOpener(std::function<void(const std::string&)> f) { opener() = std::move(f); }

std::string System::setting(const std::string& name, const std::string& def) {
    const char* v = std::getenv(("TIERUP_" + name).c_str());
    // A variable set to an empty string counts as unset and gives `def`.
    return v && *v ? std::string(v) : def;
}

std::string System::appIdentifier() { return setting("APP_ID", "com.tierup.mergepuzzle"); }

std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, since a negative value would be undefined in isalnum and index outside `hex`;
    // multi-byte characters are escaped byte by byte.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // High digit first: a space, 0x20, takes hex[2] then hex[0] and becomes %20.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace tu
