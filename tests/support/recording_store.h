// An in-memory preference store for tests that need to tell written from saved: it keeps a copy of what its
// last successful flush made durable, and can be made busy (every flush fails until it is free again).
#pragma once

#include <string>
#include <vector>

#include "platform/pref_store.h"

namespace tu_test {

class RecordingStore final : public tu::PrefStore {
public:
    bool busy = false;
    int flushes = 0;
    tu::MemoryPrefStore durable;  // the state as of the last successful flush

    int32_t getInt(const std::string& k, int32_t d = 0) const override { return mem_.getInt(k, d); }
    std::string getString(const std::string& k, const std::string& d = "") const override {
        return mem_.getString(k, d);
    }
    void setInt(const std::string& k, int32_t v) override { mem_.setInt(k, v); }
    void setString(const std::string& k, const std::string& v) override { mem_.setString(k, v); }
    bool hasKey(const std::string& k) const override { return mem_.hasKey(k); }
    void deleteKey(const std::string& k) override { mem_.deleteKey(k); }
    bool flush() override {
        ++flushes;
        if (busy) return false;
        durable = tu::MemoryPrefStore{};
        for (auto& e : mem_.entries()) e.isInt ? durable.setInt(e.key, e.i) : durable.setString(e.key, e.s);
        return true;
    }
    std::vector<Entry> entries() const override { return mem_.entries(); }

private:
    tu::MemoryPrefStore mem_;
};

}  // namespace tu_test
