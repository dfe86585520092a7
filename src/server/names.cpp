// Display names: the allowed characters, the length, and folding against impersonation.
#include "server/names.h"

#include <array>

namespace server {
namespace {

// Characters that would be markup or escapes wherever a name is shown; refused rather than stored.
constexpr std::string_view kMarkup = "<>&\"`\\";

// Names only the game's own staff would use; compared folded, like players' names.
constexpr std::array<std::string_view, 6> kReserved = {"admin", "moderator", "tierup", "server", "system", "official"};

char foldChar(char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
        case '0':
            return 'o';
        case '1':
        case 'i':
        case '|':
        case '!':
            return 'l';
        case '3':
            return 'e';
        case '4':
        case '@':
            return 'a';
        case '5':
        case '$':
            return 's';
        case '7':
            return 't';
        case '8':
            return 'b';
        default:
            return c;
    }
}

bool isSeparator(char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); }

}  // namespace

std::string foldName(std::string_view name) {
    std::string out;
    for (char raw : name) {
        char c = foldChar(raw);
        if (isSeparator(c)) continue;
        // Pairs that read as one letter at a glance.
        if (!out.empty() && ((out.back() == 'r' && c == 'n') || (out.back() == 'v' && c == 'v'))) {
            out.back() = out.back() == 'r' ? 'm' : 'w';
            continue;
        }
        out.push_back(c);
    }
    return out;
}

NameCheck checkDisplayName(std::string_view name) {
    NameCheck check;
    if (name.size() < kNameMinLength || name.size() > kNameMaxLength) {
        check.reason = "a name has 3 to 20 characters";
        return check;
    }
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7e) {
            check.reason = "a name uses printable letters, digits, spaces and punctuation only";
            return check;
        }
        if (kMarkup.find(c) != std::string_view::npos) {
            check.reason = "a name may not contain < > & \" ` or \\";
            return check;
        }
    }
    if (name.front() == ' ' || name.back() == ' ' || name.find("  ") != std::string_view::npos) {
        check.reason = "a name has no leading, trailing or doubled spaces";
        return check;
    }
    check.key = foldName(name);
    if (check.key.size() < 2) {
        check.reason = "a name needs at least two letters or digits";
        return check;
    }
    for (auto reserved : kReserved) {
        if (check.key == foldName(reserved)) {
            check.reason = "that name is reserved";
            return check;
        }
    }
    check.ok = true;
    return check;
}

}  // namespace server
