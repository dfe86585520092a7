// The runner's `call` and `set`: operations and fields found by the system's own names through inspect().
#include <cmath>
#include <cstdlib>

#include "frontends/sim/sim_state.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace sim {

namespace {

// Resolves a dotted Class.member string at run time by handing each component of that class a
// visitor, through inspect(), that listens for one name. callOperation copies out the matching
// callback and runs it once inspect() has returned, while setField has the visitor parse and store
// the value during the visit. Both take components in the order of componentsOf() and stop at the
// first that knows the member. Saved data, Time.timeScale and GameplayControl.Score are routed
// elsewhere before that search.
struct FindOp : tu::Inspector {
    std::string want;
    std::function<void()> plain;
    std::function<void(int)> withInt;
    void op(const char* n, const std::function<void()>& fn) override {
        // The first operation reported under a name wins. The plain and integer forms are held
        // separately, so one name may have both.
        if (want == n && !plain) plain = fn;
    }
    void opInt(const char* n, const std::function<void(int)>& fn) override {
        if (want == n && !withInt) withInt = fn;
    }
};

struct FindField : tu::Inspector {
    std::string want, value;
    bool found = false, ok = true;
    void field(const char* n, int32_t& v) override {
        // The match latches even when its value fails to parse, so a later field of the same name
        // is never written instead.
        if (found || want != n) return;
        found = true;
        char* end = nullptr;
        long long x = std::strtoll(value.c_str(), &end, 10);
        // The range is tested before narrowing: "2147483648" parses whole but is refused, and v
        // keeps its old value. "12x" fails because parsing stops at the x. An empty string needs
        // its own test, as its end pointer already sits on the terminator.
        ok = end && *end == '\0' && !value.empty() && x >= INT32_MIN && x <= INT32_MAX;
        if (ok) v = int32_t(x);
    }
    void field(const char* n, float& v) override {
        if (found || want != n) return;
        found = true;
        char* end = nullptr;
        float x = std::strtof(value.c_str(), &end);
        // strtof accepts "inf" and "nan" and turns "1e50" into infinity, so a full parse alone
        // does not prove the number usable.
        ok = end && *end == '\0' && !value.empty() && std::isfinite(x);
        if (ok) v = x;
    }
    void field(const char* n, bool& v) override {
        if (found || want != n) return;
        found = true;
        ok = value == "true" || value == "false" || value == "1" || value == "0";
        if (ok) v = value == "true" || value == "1";
    }
};

// Components of a class, live ones first, so a call reaches the instance the game uses.
std::vector<tu::Component*> componentsOf(const std::string& cls) {
    std::vector<tu::Component*> live, rest;
    for (tu::Component* c : tu::rt().components()) {
        // Components whose object is about to be destroyed are left out entirely; disabled ones
        // stay reachable, after the live ones.
        if (!c || c->gameObject()->destroyPending() || cls != c->typeName()) continue;
        (c->isActiveAndEnabled() ? live : rest).push_back(c);
    }
    live.insert(live.end(), rest.begin(), rest.end());
    return live;
}

bool splitName(const std::string& name, std::string& cls, std::string& member) {
    size_t dot = name.find('.');
    // The split is at the first dot: "A.b.c" gives "A" and "b.c". "A", ".b" and "A." are refused
    // with both outputs untouched.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
    cls = name.substr(0, dot);
    member = name.substr(dot + 1);
    return true;
}

}  // namespace

bool callOperation(const std::string& name, std::optional<int> arg, std::string& why) {
    std::string cls, member;
    if (!splitName(name, cls, member)) {
        why = "call NAME must be Class.Operation: " + name;
        return false;
    }
    for (tu::Component* c : componentsOf(cls)) {
        FindOp f;
        f.want = member;
        c->inspect(f);
        // Whether an argument was given picks the form to run. A component having only the other
        // form ends the search with an error, so a later instance is not tried.
        if (arg && f.withInt) {
            f.withInt(*arg);
            return true;
        }
        if (!arg && f.plain) {
            f.plain();
            return true;
        }
        if (arg && f.plain) {
            why = name + " takes no argument";
            return false;
        }
        if (!arg && f.withInt) {
            why = name + " takes an integer argument";
            return false;
        }
    }
    why = "call of an unknown name: " + name;
    return false;
}

namespace {
// Writes straight into GameManager::dataSave, so it works with no component present. A refused
// value leaves the field as it was.
bool setSaved(const std::string& field, const std::string& value, std::string& why) {
    DataSaveModule& d = GameManager::dataSave;
    struct IntF {
        const char* n;
        int32_t* p;
    } ints[] = {{"score", &d.score},         {"bestScore", &d.bestScore}, {"winCount", &d.winCount},
                {"levelMax", &d.levelMax},   {"totalCoins", &d.totalCoins}, {"bombCount", &d.bombCount},
                {"TimeCount", &d.TimeCount}, {"ScessorsCount", &d.ScessorsCount}, {"StarCount", &d.StarCount}};
    for (auto& f : ints)
        if (field == f.n) {
            char* end = nullptr;
            long long x = std::strtoll(value.c_str(), &end, 10);
            if (!end || *end || value.empty() || x < INT32_MIN || x > INT32_MAX) {
                why = "saved." + field + " takes a 32-bit integer";
                return false;
            }
            *f.p = int32_t(x);
            return true;
        }
    if (field == "noAds") {
        // Stricter than the inspected bool fields: "1" and "0" are refused here.
        if (value != "true" && value != "false") {
            why = "saved.noAds takes true or false";
            return false;
        }
        d.noAds = value == "true";
        return true;
    }
    if (field == "soundVolume" || field == "musicVolume") {
        char* end = nullptr;
        float x = std::strtof(value.c_str(), &end);
        if (!end || *end || value.empty() || !std::isfinite(x)) {
            why = "saved." + field + " takes a number";
            return false;
        }
        (field == "soundVolume" ? d.soundVolume : d.musicVolume) = x;
        return true;
    }
    why = "unknown field saved." + field;
    return false;
}
}  // namespace

bool setField(const std::string& path, const std::string& value, std::string& why) {
    std::string cls, member;
    if (!splitName(path, cls, member)) {
        why = "set PATH must be Class.field, saved.field or Time.timeScale";
        return false;
    }
    if (cls == "saved") return setSaved(member, value, why);
    if (cls == "Time" && member == "timeScale") {
        char* end = nullptr;
        float x = std::strtof(value.c_str(), &end);
        // Zero is accepted; negative and non-finite values are not.
        if (!end || *end || value.empty() || !std::isfinite(x) || x < 0) {
            why = "Time.timeScale takes a non-negative number";
            return false;
        }
        tu::rt().timeScale = x;
        return true;
    }
    if (cls == "GameplayControl" && member == "Score") return setBoardField(member, value, why);
    for (tu::Component* c : componentsOf(cls)) {
        FindField f;
        f.want = member;
        f.value = value;
        c->inspect(f);
        if (f.found) {
            // A bad value ends the search here, so "unknown field" below means that no component
            // had the name, or that the class has no component at all.
            if (!f.ok) why = "bad value for " + path + ": " + value;
            return f.ok;
        }
    }
    why = "unknown field " + path;
    return false;
}

}  // namespace sim
