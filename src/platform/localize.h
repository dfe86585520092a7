// Localisation lookup: the player's text for a term. English only for now; a term without an entry is its text.
#pragma once

#include <string>

namespace tu {

std::string localize(const std::string& term);

}  // namespace tu
