// English table of the game's terms.
#include "platform/localize.h"

#include <map>

namespace tu {

// Looks the term up in a fixed English table, built on the first call; a term without an entry
// comes back unchanged.
std::string localize(const std::string& term) {
    static const std::map<std::string, std::string> kEnglish = {
        {"Drag Off", "Drag the tile onto the marked cell"},
        {"Drag and Merge Same Numbers", "Drag and merge the same numbers"},
    };
    auto it = kEnglish.find(term);
    return it == kEnglish.end() ? term : it->second;
}

}  // namespace tu
