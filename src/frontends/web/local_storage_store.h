// The web game's preference store: held in memory, kept in the browser's localStorage as one JSON item.
//
// Model. As for every store (platform/pref_store.h) the in-memory copy is the truth and flush() is the only
// write. The whole store is one localStorage item, a JSON object of key -> int (a JSON number) or string, so
// a flush replaces it in a single setItem: a page closed at any moment leaves the old or the new store,
// never half of each. A flush that the browser refuses (storage full, disabled, private mode) returns false
// with one log line and stays pending for the next; the item stored before is left as it was. The first
// refusal of the page is also handed to the front end once (takeRefusal), which tells the player. An item
// that does not parse as such an object is kept aside under KEY + ".corrupt" and the store starts empty;
// entries of another type are skipped, each logged.
#pragma once

#include <string>

#include "platform/pref_store.h"

namespace tu::web {

/// Where the browser keeps the store; the page's own origin scopes it.
inline constexpr const char* kStorageKey = "tierup.prefs";

class LocalStorageStore final : public PrefStore {
public:
    /// Loads the store from localStorage item `key`.
    explicit LocalStorageStore(std::string key = kStorageKey);
    ~LocalStorageStore() override;

    int32_t getInt(const std::string& key, int32_t def = 0) const override { return cache_.getInt(key, def); }
    std::string getString(const std::string& key, const std::string& def = "") const override {
        return cache_.getString(key, def);
    }
    void setInt(const std::string& key, int32_t v) override;
    void setString(const std::string& key, const std::string& v) override;
    bool hasKey(const std::string& key) const override { return cache_.hasKey(key); }
    void deleteKey(const std::string& key) override;
    bool flush() override;
    std::vector<Entry> entries() const override { return cache_.entries(); }
    /// True once, after the browser first refused a flush.
    bool takeRefusal() {
        bool r = refused_ && !refusalTaken_;
        refusalTaken_ = refusalTaken_ || r;
        return r;
    }

    /// The JSON text the store is written as (what flush() stores).
    std::string serialise() const;
    /// Replaces the contents with those of `text` as written by serialise(); false (store emptied, problems
    /// logged) when it is not such an object. Bad entries are skipped and logged.
    bool parse(const std::string& text);

private:
    std::string key_;
    MemoryPrefStore cache_;
    bool dirty_ = false;
    bool failureLogged_ = false;
    bool refused_ = false, refusalTaken_ = false;
};

}  // namespace tu::web
