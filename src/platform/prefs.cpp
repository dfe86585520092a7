// Holder of the process's preference store.
#include "platform/prefs.h"

namespace tu {

namespace {
std::unique_ptr<PrefStore>& holder() {
    static std::unique_ptr<PrefStore> s = std::make_unique<MemoryPrefStore>();
    return s;
}
}  // namespace

PrefStore& prefs() { return *holder(); }
void setPrefs(std::unique_ptr<PrefStore> store) { holder() = std::move(store); }
void swapPrefs(std::unique_ptr<PrefStore>& store) { holder().swap(store); }

}  // namespace tu
