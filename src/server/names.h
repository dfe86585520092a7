// Display names: which are allowed, and the folded key under which two names count as the same.
#pragma once

#include <string>
#include <string_view>

namespace server {

struct NameCheck {
    bool ok = false;
    std::string reason;  // why a name is refused, for the player
    std::string key;     // the folded form that must be unique among players
};

constexpr std::size_t kNameMinLength = 3;
constexpr std::size_t kNameMaxLength = 20;

/// Checks a display name: printable ASCII without markup characters, 3..20 characters, no outer or doubled
/// spaces, and not a reserved name under folding.
NameCheck checkDisplayName(std::string_view name);

/// Folds case and look-alike characters ("0"/"o", "1"/"l"/"i", "rn"/"m" ...) and drops separators, so that
/// "Admin", "ADM1N" and "a.d.m.i.n" share one key.
std::string foldName(std::string_view name);

}  // namespace server
