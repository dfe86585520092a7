// The web game's preference store on localStorage: loading, the JSON form and the one-item flush.
#include "frontends/web/local_storage_store.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/log.h"

// clang-format off
EM_JS(char*, tu_storage_load, (const char* key), {
    const text = TierupWeb.storageLoad(UTF8ToString(key));
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// Gives 1 when the page reports the text stored and 0 otherwise; flush() keeps its changes pending
// on 0.
EM_JS(int, tu_storage_save, (const char* key, const char* text), {
    return TierupWeb.storageSave(UTF8ToString(key), UTF8ToString(text)) ? 1 : 0;
});
// clang-format on

namespace tu::web {

LocalStorageStore::LocalStorageStore(std::string key) : key_(std::move(key)) {
    char* text = tu_storage_load(key_.c_str());
    if (!text) return;  // nothing saved yet
    // Copied first, because the buffer was allocated with _malloc on the JavaScript side and has
    // to be freed here.
    std::string saved(text);
    std::free(text);
    // The unreadable text is put aside now because the next flush of a change replaces the item
    // under key_. Loading leaves dirty_ false, so starting empty does not by itself write
    // anything.
    if (!parse(saved)) {
        std::string aside = key_ + ".corrupt";
        tu_storage_save(aside.c_str(), saved.c_str());
        logError("prefs: localStorage item " + key_ + " is unreadable; kept as " + aside + ", starting empty");
    }
}

LocalStorageStore::~LocalStorageStore() { flush(); }

void LocalStorageStore::setInt(const std::string& key, int32_t v) {
    cache_.setInt(key, v);
    dirty_ = true;
}

void LocalStorageStore::setString(const std::string& key, const std::string& v) {
    cache_.setString(key, v);
    dirty_ = true;
}

void LocalStorageStore::deleteKey(const std::string& key) {
    // Deleting an absent key must not mark the store dirty, or the next flush would write it for
    // nothing.
    if (!cache_.hasKey(key)) return;
    cache_.deleteKey(key);
    dirty_ = true;
}

std::string LocalStorageStore::serialise() const {
    nlohmann::json j = nlohmann::json::object();
    // The JSON type carries isInt: the int 5 is written as 5 and the string as "5", so parse()
    // restores each as it was.
    for (const Entry& e : cache_.entries()) j[e.key] = e.isInt ? nlohmann::json(e.i) : nlohmann::json(e.s);
    // Invalid UTF-8 cannot be stored as JSON text; it is replaced (U+FFFD) rather than lost with the rest.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool LocalStorageStore::parse(const std::string& text) {
    cache_ = MemoryPrefStore();
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into false.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const nlohmann::json& v = it.value();
        // Unsigned comes first because is_number_integer() is true for unsigned values too:
        // 18446744073709551615 read as int64_t would become -1 and pass. So 3000000000 is refused,
        // -5 takes the signed branch, and 1.0 is a float and fails both.
        bool isInt32 = v.is_number_unsigned()  ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                       : v.is_number_integer() ? v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX
                                               : false;
        if (isInt32) {
            cache_.setInt(it.key(), int32_t(v.get<int64_t>()));
        } else if (v.is_string()) {
            cache_.setString(it.key(), v.get<std::string>());
        } else {
            logError("prefs: localStorage entry " + it.key() + " holds neither a 32-bit int nor a string; skipped");
        }
    }
    return true;
}

bool LocalStorageStore::flush() {
    if (!dirty_) return true;
    if (!tu_storage_save(key_.c_str(), serialise().c_str())) {
        // One line for each run of refusals: a flush that succeeds clears failureLogged_, while
        // refused_ stays set for takeRefusal().
        if (!failureLogged_) logError("prefs: the browser did not store the preferences; they stay in memory");
        failureLogged_ = true;
        refused_ = true;
        return false;
    }
    dirty_ = false;
    failureLogged_ = false;
    return true;
}

}  // namespace tu::web
