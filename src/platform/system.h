// Outside-world services of the runtime: the URL opener, the application identifier and other settings.
//
// The URL opener never goes through a shell: the desktop front end installs one that runs xdg-open with the
// URL as a single argument; headless runs only record the URL.
#pragma once

#include <functional>
#include <string>

namespace tu {

class System {
public:
    static void openUrl(const std::string& url);
    static const std::string& lastUrl();
    static void clearLastUrl();
    static void setUrlOpener(std::function<void(const std::string&)> opener);
    /// The application's store identifier: $TIERUP_APP_ID or the built-in default.
    static std::string appIdentifier();
    /// A setting from the environment (TIERUP_<NAME>), or the default.
    static std::string setting(const std::string& name, const std::string& def);
};

std::string urlEncode(const std::string& s);

}  // namespace tu
