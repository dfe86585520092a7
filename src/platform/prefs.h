// The process's preference store: in memory by default; a front end installs the SQLite one at start.
#pragma once

#include <memory>

#include "platform/pref_store.h"

namespace tu {

PrefStore& prefs();
void setPrefs(std::unique_ptr<PrefStore> store);
/// Exchanges the installed store with `store` (a session handing its store on).
void swapPrefs(std::unique_ptr<PrefStore>& store);

}  // namespace tu
