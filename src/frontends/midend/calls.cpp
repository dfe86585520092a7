// The runner's `call`, `toggle` and `set`: operations and fields found by the system's own names through inspect().
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "board/gameplay_control.h"
#include "frontends/midend/state.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "shell/audio_manager.h"
#include "shell/game_manager.h"
#include "tutorial/tutorial_manager.h"

namespace tu::midend {

namespace {

// Collects the operation during inspect() and leaves running it to the caller. The function is
// copied, so it is still there after inspect() returns, and the first one registered under the
// name wins for each of the two forms.
struct FindOp : tu::Inspector {
    std::string want;
    std::function<void()> plain;
    std::function<void(int)> withInt;
    void op(const char* n, const std::function<void()>& fn) override {
        if (want == n && !plain) plain = fn;
    }
    void opInt(const char* n, const std::function<void(int)>& fn) override {
        if (want == n && !withInt) withInt = fn;
    }
};

// Parses and stores inside the callback, because only there is the field's reference at hand and
// its type known. A bad value sets ok to false and leaves the field unchanged; found then tells a
// bad value from an unknown name.
struct FindField : tu::Inspector {
    std::string want, value;
    bool found = false, ok = true;
    void field(const char* n, int32_t& v) override {
        if (found || want != n) return;
        found = true;
        char* end = nullptr;
        long long x = std::strtoll(value.c_str(), &end, 10);
        ok = end && *end == '\0' && !value.empty() && x >= INT32_MIN && x <= INT32_MAX;
        if (ok) v = int32_t(x);
    }
    void field(const char* n, float& v) override {
        if (found || want != n) return;
        found = true;
        char* end = nullptr;
        float x = std::strtof(value.c_str(), &end);
        // strtof accepts "inf" and "nan" and turns "1e99" into infinity; isfinite rejects all
        // three.
        ok = end && *end == '\0' && !value.empty() && std::isfinite(x);
        if (ok) v = x;
    }
    void field(const char* n, bool& v) override {
        if (found || want != n) return;
        found = true;
        // The word is checked before it is converted, so "yes" is an error rather than false.
        ok = value == "true" || value == "false" || value == "1" || value == "0";
        if (ok) v = value == "true" || value == "1";
    }
};

// Components of a class, live ones first, so a call reaches the instance the game uses.
std::vector<tu::Component*> componentsOf(const std::string& cls) {
    std::vector<tu::Component*> live, rest;
    for (tu::Component* c : tu::rt().componentsOfType(cls)) {
        // Objects already marked for destruction are left out altogether, even as a last resort.
        if (c->gameObject()->destroyPending()) continue;
        (c->isActiveAndEnabled() ? live : rest).push_back(c);
    }
    // Disabled components follow the live ones, so they are reached only when no live one offers
    // the name. Each group keeps the runtime's order.
    live.insert(live.end(), rest.begin(), rest.end());
    return live;
}

// Splits at the first dot and needs text on both sides: "A.b.c" gives "A" and "b.c", while ".b"
// and "A." fail and leave both outputs untouched.
bool splitName(const std::string& name, std::string& cls, std::string& member) {
    size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
    cls = name.substr(0, dot);
    member = name.substr(dot + 1);
    return true;
}

}  // namespace

namespace {

// Operations the components' inspect() cannot offer: those that take text, and the tutorial's cell links (a
// cell inspects only the main board's). Each reaches the instance the game uses.
struct TextOp {
    const char* name;
    // Returns false when the instance is missing, which callTextOp turns into its "no instance"
    // message.
    bool (*run)(const std::string&);
};
const TextOp kTextOps[] = {
    {"GameplayControl.ToastMessageShow",
     [](const std::string& s) {
         // The && skips the call when there is no instance, and the comma makes the result true
         // once the call has been made.
         return GameplayControl::instance && (GameplayControl::instance->ToastMessageShow(s), true);
     }},
    {"TutorialManager.ToastMessageShow",
     [](const std::string& s) {
         return TutorialManager::instance && (TutorialManager::instance->ToastMessageShow(s), true);
     }},
    {"AudioManager.PlaySound",
     [](const std::string& s) { return AudioManager::instance && (AudioManager::instance->PlaySound(s), true); }},
};

// Uses the first cell componentsOf returns, a live one if there is one. The cast relies on that
// list having been selected by the class name Cell.
bool callCellTut(std::string& why) {
    auto cells = componentsOf("Cell");
    if (cells.empty()) {
        why = "no Cell in this scene";
        return false;
    }
    static_cast<Cell*>(cells.front())->GetAroundCellTut();
    return true;
}

// known reports that the name is in the table, separately from success. Without it the caller
// could not tell a failed text operation from a name it should still look up on the components.
bool callTextOp(const std::string& name, const CallArg& arg, std::string& why, bool& known) {
    for (const TextOp& op : kTextOps) {
        if (name != op.name) continue;
        known = true;
        if (arg.kind != CallArg::Text) {
            why = name + " takes a double-quoted text argument";
            return false;
        }
        if (!op.run(arg.text)) {
            why = name + ": no instance in this scene";
            return false;
        }
        return true;
    }
    return false;
}

const char* kindName(CallArg::Kind k) {
    return k == CallArg::Int ? "an integer argument" : k == CallArg::Text ? "a text argument" : "no argument";
}

}  // namespace

// Names are tried in the text table first, then as the tutorial's cell operation, then on the
// components of the class. Success means the operation was found and run, whatever it then did.
bool callOperation(const std::string& name, const CallArg& arg, std::string& why) {
    std::string cls, member;
    if (!splitName(name, cls, member)) {
        why = "call NAME must be Class.Operation: " + name;
        return false;
    }
    bool known = false;
    bool done = callTextOp(name, arg, why, known);
    if (known) return done;
    if (name == "Cell.GetAroundCellTut") {
        if (arg.kind != CallArg::None) {
            why = name + " takes no argument";
            return false;
        }
        return callCellTut(why);
    }
    for (tu::Component* c : componentsOf(cls)) {
        FindOp f;
        f.want = member;
        c->inspect(f);
        // A component that does not offer the operation is passed over. The first that does
        // settles the call, even with the wrong kind of argument, so no later component is tried
        // after a mismatch.
        if (!f.plain && !f.withInt) continue;
        if (arg.kind == CallArg::Int && f.withInt) {
            f.withInt(arg.i);
            return true;
        }
        if (arg.kind == CallArg::None && f.plain) {
            f.plain();
            return true;
        }
        // Reached only when neither form fits. An integer operation called bare reads "takes an
        // integer argument, not no argument"; where both forms exist, the integer one is named.
        why = name + " takes " + kindName(f.withInt ? CallArg::Int : CallArg::None) + ", not " + kindName(arg.kind);
        return false;
    }
    why = "call of an unknown name: " + name;
    return false;
}

namespace {

// named is kept apart from found because a component can list the toggle's name with a null
// pointer, which deserves a different message from an unknown name.
struct FindToggle : tu::Inspector {
    std::string want;
    tu::Toggle* found = nullptr;
    bool named = false;
    void toggle(const char* n, tu::Toggle* t) override {
        if (!named && want == n) {
            named = true;
            found = t;
        }
    }
};

}  // namespace

// Taps nothing itself: the result says whether the name was resolved, and tap whether the caller
// has to tap. An existing toggle that needs no tap, or would ignore it, returns true with tap
// false.
bool toggleNeedsTap(const std::string& name, bool on, bool& tap, std::string& why) {
    std::string cls, member;
    if (!splitName(name, cls, member)) {
        why = "toggle NAME must be Class.field: " + name;
        return false;
    }
    for (tu::Component* c : componentsOf(cls)) {
        FindToggle f;
        f.want = member;
        c->inspect(f);
        if (!f.named) continue;
        if (!f.found) {
            why = name + " names no toggle in this scene";
            return false;
        }
        // A tap flips the value once; a toggle that already shows the wanted value is left alone, and one that
        // is not interactable ignores the tap.
        tap = f.found->isOn() != on && f.found->interactable;
        return true;
    }
    why = "toggle of an unknown name: " + name;
    return false;
}

namespace {
// eachField passes fields of several types to one generic lambda, so the parsing is chosen at
// compile time from the field's own type. Later fields are skipped once the name has matched.
bool setSaved(const std::string& field, const std::string& value, std::string& why) {
    bool known = false, ok = false;
    DataSaveModule::eachField(GameManager::dataSave, [&](const char* name, auto& v) {
        if (known || field != name) return;
        known = true;
        using T = std::decay_t<decltype(v)>;
        char* end = nullptr;
        // Any type other than int32_t and bool takes the last branch and is parsed as a float.
        // Bools accept only true and false here, not the 1 and 0 that FindField allows.
        if constexpr (std::is_same_v<T, int32_t>) {
            long long x = std::strtoll(value.c_str(), &end, 10);
            if (!end || *end || value.empty() || x < INT32_MIN || x > INT32_MAX)
                why = "saved." + field + " takes a 32-bit integer";
            else
                v = int32_t(x), ok = true;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (value != "true" && value != "false")
                why = "saved." + field + " takes true or false";
            else
                v = value == "true", ok = true;
        } else {
            float x = std::strtof(value.c_str(), &end);
            if (!end || *end || value.empty() || !std::isfinite(x))
                why = "saved." + field + " takes a number";
            else
                v = x, ok = true;
        }
    });
    // When the name was known but the value bad, why has already been filled in, so it must not be
    // overwritten by the unknown-field text.
    if (known) return ok;
    why = "unknown field saved." + field;
    return false;
}
}  // namespace

// saved, Time and the score are routed before the component search because they are not reached
// through inspect() here.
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
        // Zero is allowed; a negative, infinite or NaN scale is refused before the runtime sees
        // it.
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
        // The first component with the field decides. A bad value ends the search, so it cannot
        // slip through to a second component of the class.
        if (f.found) {
            if (!f.ok) why = "bad value for " + path + ": " + value;
            return f.ok;
        }
    }
    why = "unknown field " + path;
    return false;
}

}  // namespace tu::midend
