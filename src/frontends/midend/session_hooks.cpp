// The session's hooks every front end shares: a Call or Toggle by a control's name, a Load of a scene, the state hash.
#include "frontends/midend/session_hooks.h"

#include <cstdio>
#include <iterator>

#include "frontends/midend/state.h"
#include "platform/replay_format.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "scenes/fresh_round.h"
#include "scenes/main_scene.h"
#include "services/local_game_services.h"
#include "services/local_notifications.h"

namespace tu::midend {

namespace {

struct FindControl : tu::Inspector {
    std::string want;
    tu::Button* foundButton = nullptr;
    tu::Toggle* foundToggle = nullptr;
    void button(const char* f, tu::Button* b) override {
        if (b && !foundButton && !foundToggle && want == f) foundButton = b;
    }
    void toggle(const char* f, tu::Toggle* t) override {
        if (t && !foundButton && !foundToggle && want == f) foundToggle = t;
    }
};

// Which field of which component holds the control c.
struct FindHolder : tu::Inspector {
    const tu::Component* want;
    const char* field = nullptr;
    void button(const char* f, tu::Button* b) override {
        if (!field && b == want) field = f;
    }
    void toggle(const char* f, tu::Toggle* t) override {
        if (!field && t == want) field = f;
    }
};

constexpr char kBound[] = "@";  // a control named by its bound operation: "@Class.Operation"

bool tappable(const tu::Component* c) { return !c->gameObject()->destroyPending() && c->isActiveAndEnabled(); }

// The first shown button bound to `binding`, an interactable one first, as a finger finds it.
tu::Button* boundButton(const std::string& binding) {
    tu::Button* disabled = nullptr;
    for (tu::Component* c : tu::rt().componentsOfType("Button")) {
        auto* b = static_cast<tu::Button*>(c);
        if (b->binding != binding || !tappable(b)) continue;
        if (b->interactable) return b;
        if (!disabled) disabled = b;
    }
    return disabled;
}

enum class Tap { Done, Refused, NoControl };

// A tap by the name a control is known by: `@Class.Operation` of its binding, `Class.field` of the component that
// holds it, or `Class.Operation` when a shown button is bound to it. A hidden control is refused; a shown one that
// is not interactable takes the tap and does nothing, as under a finger; a name no control answers to is no tap.
// `script`: a bare `Class.Operation` whose button is shown but disabled is the script's operation, not a tap.
Tap tapControl(const std::string& name, std::string& why, bool script) {
    if (name.rfind(kBound, 0) == 0) {
        if (tu::Button* b = boundButton(name.substr(1))) return b->click(), Tap::Done;
        why = "no shown control is bound to " + name.substr(1);
        return Tap::Refused;
    }
    size_t dot = name.find('.');
    if (dot == std::string::npos) return Tap::NoControl;
    for (tu::Component* c : tu::rt().componentsOfType(std::string_view(name).substr(0, dot))) {
        if (c->gameObject()->destroyPending()) continue;
        FindControl f;
        f.want = name.substr(dot + 1);
        c->inspect(f);
        if (!f.foundButton && !f.foundToggle) continue;
        tu::Component* w = f.foundButton ? static_cast<tu::Component*>(f.foundButton) : f.foundToggle;
        if (!tappable(w)) return why = "a click on the hidden control " + name, Tap::Refused;
        if (f.foundButton)
            f.foundButton->click();
        else
            f.foundToggle->click();
        return Tap::Done;
    }
    tu::Button* b = boundButton(name);
    if (!b || (script && !b->interactable)) return Tap::NoControl;
    b->click();
    return Tap::Done;
}

// A toggle set to a value as a tap sets it: only a shown one, tapped when it shows the other value (one that is not
// interactable takes no tap).
Tap tapToggle(const tu::TickEvent& e, std::string& why) {
    bool tap = false;
    if (!toggleNeedsTap(e.name, e.on, tap, why)) return Tap::NoControl;
    std::string dot = e.name.substr(0, e.name.find('.'));
    for (tu::Component* c : tu::rt().componentsOfType(dot)) {
        if (c->gameObject()->destroyPending()) continue;
        FindControl f;
        f.want = e.name.substr(e.name.find('.') + 1);
        c->inspect(f);
        if (!f.foundToggle) continue;
        if (!tappable(f.foundToggle)) return why = "a click on the hidden control " + e.name, Tap::Refused;
        if (tap) f.foundToggle->click();
        return Tap::Done;
    }
    return Tap::NoControl;
}

}  // namespace

std::string controlName(tu::Component* control) {
    for (tu::Component* c : tu::rt().components()) {
        if (!c || c == control || c->gameObject()->destroyPending()) continue;
        FindHolder f;
        f.want = control;
        c->inspect(f);
        if (f.field) return std::string(c->typeName()) + "." + f.field;
    }
    if (auto* b = dynamic_cast<tu::Button*>(control); b && !b->binding.empty()) return kBound + b->binding;
    return {};
}

namespace {
// The desktop's and the web's stand-ins for the phone's services keep their own records in the game's store (the
// reminders scheduled, the local board, with an unreadable one set aside beside them), written when the window
// loses the focus or the clock says so; a replay's services are the recorded answers and write none of them.
bool localServiceKey(const std::string& key) {
    for (const char* own : {tu::LocalNotifications::kScheduleKey, tu::LocalGameServices::kBoardKey})
        if (key.rfind(own, 0) == 0) return true;
    return false;
}
}  // namespace

uint64_t stateHash() {
    nlohmann::json s = buildState(false);
    for (const char* k : {"sounds", "events", "log", "triggers", "leaderboard", "url", "notifications"}) s.erase(k);
    if (auto it = s.find("ads"); it != s.end()) {
        it->erase("banner");
        it->erase("calls");
    }
    if (auto it = s.find("prefs"); it != s.end())
        for (auto k = it->begin(); k != it->end();)
            k = tu::isReplayKey(k.key()) || localServiceKey(k.key()) ? it->erase(k) : std::next(k);
    std::string text = s.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string hashText(uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

bool playerCall(const tu::TickEvent& e, std::string& why) {
    Tap t = Tap::NoControl;
    if (e.kind == tu::TickEvent::Toggle)
        t = tapToggle(e, why);
    else if (!e.arg && !e.text)
        t = tapControl(e.name, why, false);
    if (t == Tap::Done) return true;
    if (t == Tap::NoControl) why = "an input no player can make: " + e.name;
    return false;
}

bool sessionCall(const tu::TickEvent& e, std::string& why) {
    bool operated = false;
    return scriptCall(e, why, operated);
}

bool scriptCall(const tu::TickEvent& e, std::string& why, bool& operated) {
    operated = false;
    Tap t = Tap::NoControl;
    std::string tapWhy;
    if (e.kind == tu::TickEvent::Toggle) {
        bool tap = false;
        if (!toggleNeedsTap(e.name, e.on, tap, why)) return false;
        if (tapToggle(e, why) == Tap::Done) return true;
        if (tap) return false;
        why.clear();  // nothing to tap: the script's own word that the switch shows the value
        return operated = true, true;
    }
    if (!e.arg && !e.text) {
        t = tapControl(e.name, tapWhy, true);
        if (t == Tap::Done) return true;
        if (t == Tap::Refused && e.name.rfind(kBound, 0) == 0) return why = tapWhy, false;
    }
    CallArg arg;
    if (e.arg) {
        arg.kind = CallArg::Int;
        arg.i = *e.arg;
    } else if (e.text) {
        arg.kind = CallArg::Text;
        arg.text = *e.text;
    }
    if (callOperation(e.name, arg, why)) return operated = true, true;
    if (!tapWhy.empty()) why = tapWhy;
    return false;
}

bool sessionLoad(int index, std::string& why) {
    if (index == tu::kFreshRoundScene) return scenes::buildFreshRound(why);
    scenes::registerScenes();
    tu::rt().loadSceneNow(index);
    if (tu::rt().sceneIndex() == index) return true;
    why = "scene " + std::to_string(index) + " is not available";
    return false;
}

}  // namespace tu::midend
