// The runner's state dump: time, scene, game state, saved record, preferences, windows, popups and every
// component's named fields.
#include <map>

#include "frontends/midend/state.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/widgets.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"

namespace tu::midend {

namespace {

// Gathers the game's state into one JSON object. buildState() writes the sections in turn and
// calls addInspectedState(), which sends one Collect through the inspect() of each class with a
// single live instance. Collect files every field it is shown under "Class.field" in maps owned by
// the caller, so those pointers and cls must be set before a visit. The animators met on the way
// then give the fired triggers their names.
struct Collect : tu::Inspector {
    std::string cls;
    nlohmann::json *objects, *texts, *fills, *interactable, *toggles, *sprites;
    std::map<const tu::Animator*, std::string>* animators;
    std::string key(const char* f) const { return cls + "." + f; }
    // A field that holds nothing shows null, which keeps it apart from false, the mark of a
    // control whose object is inactive.
    void mark(const char* f, tu::Component* c) {
        (*objects)[key(f)] = c ? nlohmann::json(c->gameObject()->activeSelf()) : nlohmann::json();
    }
    void object(const char* f, tu::Object* o) override {
        (*objects)[key(f)] = o ? nlohmann::json(o->activeSelf()) : nlohmann::json();
    }
    void text(const char* f, tu::Text* t) override {
        mark(f, t);
        if (t) (*texts)[key(f)] = t->text;
    }
    void image(const char* f, tu::Image* i) override {
        mark(f, i);
        // An empty image field still has its null in objects from mark(), but gets no entry in
        // fills or sprites.
        if (!i) return;
        (*fills)[key(f)] = round3(i->fill);
        (*sprites)[key(f)] = i->sprite;
    }
    void button(const char* f, tu::Button* b) override {
        mark(f, b);
        if (b) (*interactable)[key(f)] = b->interactable;
    }
    void toggle(const char* f, tu::Toggle* t) override {
        mark(f, t);
        if (t) (*toggles)[key(f)] = t->isOn();
    }
    // This map runs the other way, from pointer to name, for the trigger list; if two fields hold
    // the same animator, the one visited later gives the name.
    void animator(const char* f, tu::Animator* a) override {
        mark(f, a);
        if (a) (*animators)[a] = key(f);
    }
    void sprite(const char* f, tu::SpriteRenderer* r) override {
        mark(f, r);
        if (r) (*sprites)[key(f)] = r->sprite;
    }
};

// Classes with one live instance in the scene; pooled copies (blocks, cells) are dumped by the board part.
std::map<std::string, tu::Component*> singletons() {
    std::map<std::string, tu::Component*> out;
    for (const auto& [name, list] : tu::rt().componentsByType()) {
        tu::Component* only = nullptr;
        int count = 0;
        // The destroyPending() test comes first, so a dying object is not counted: one dying and
        // one live copy give a count of 1 and the class is listed, while two live ones give 2 and
        // it is left out.
        for (tu::Component* c : list)
            if (!c->gameObject()->destroyPending() && count++ == 0) only = c;
        if (count == 1) out.emplace(std::string(name), only);
    }
    return out;
}

}  // namespace

void addInspectedState(nlohmann::json& s, bool drain) {
    nlohmann::json objects = nlohmann::json::object(), texts = nlohmann::json::object(),
                   fills = nlohmann::json::object(), interactable = nlohmann::json::object(),
                   toggles = nlohmann::json::object(), sprites = nlohmann::json::object();
    std::map<const tu::Animator*, std::string> animators;
    Collect col;
    col.objects = &objects;
    col.texts = &texts;
    col.fills = &fills;
    col.interactable = &interactable;
    col.toggles = &toggles;
    col.sprites = &sprites;
    col.animators = &animators;
    // The map yields the classes in name order, so when an animator is shared the name it ends up
    // with does not depend on the runtime's order.
    for (auto& [name, c] : singletons()) {
        col.cls = name;
        c->inspect(col);
    }
    s["objects"] = objects;
    s["texts"] = texts;
    s["fills"] = fills;
    s["interactable"] = interactable;
    s["toggles"] = toggles;
    s["sprites"] = sprites;
    nlohmann::json trig = nlohmann::json::array();
    // Must follow the inspection, which fills animators. A trigger reads "Class.field:trigger"
    // when a visited field holds its animator, else it takes the object's name, or "?" when the
    // animator is gone.
    for (auto& [a, name] : tu::firedTriggers()) {
        auto it = animators.find(a.get());
        std::string who = it != animators.end() ? it->second : (a ? a->gameObject()->name : std::string("?"));
        trig.push_back(who + ":" + name);
    }
    // Cleared only after the loop, which reads the list in place.
    if (drain) tu::firedTriggers().clear();
    s["triggers"] = trig;
}

// stateHash() hashes this object after erasing a few keys, so a key added here changes the hash
// unless it is erased there too.
nlohmann::json buildState(bool drain) {
    nlohmann::json s = nlohmann::json::object();
    tu::Runtime& r = tu::rt();
    s["frame"] = r.frameCount();
    // Thousandths are enough for the dump: 1.23456 becomes 1235 / 1000 = 1.235.
    s["realTime"] = round3(r.realtime());
    s["gameTime"] = round3(r.time());
    s["timeScale"] = r.timeScale;
    s["scene"] = r.sceneName();
    s["state"] = toString(GameManager::state);
    addBoardState(s);
    addTutorialState(s);

    const DataSaveModule& d = GameManager::dataSave;
    // Parsed back so that the record nests as JSON instead of one quoted string; parse() throws if
    // the text is not valid JSON.
    s["saved"] = nlohmann::json::parse(d.toJson());

    nlohmann::json prefs = nlohmann::json::object();
    // rfind() from position 0 can match only at the start, so "server.x" is skipped while
    // "my.server.x" is kept.
    for (auto& e : tu::prefs().entries())
        if (e.key.rfind("server.", 0) != 0)  // the score server's token (a secret) and its unsent records
            prefs[e.key] = e.isInt ? nlohmann::json(e.i) : nlohmann::json(e.s);
    s["prefs"] = prefs;

    if (GameManager* gm = GameManager::instance) {
        nlohmann::json w = nlohmann::json::object(), p = nlohmann::json::object();
        for (auto& m : gm->listWindows) w[toString(m.name)] = m.obj ? m.obj->activeSelf() : false;
        // All five popups start as false, so one missing from listPopups still has its key; the
        // next loop overwrites those that are listed.
        for (int i = 0; i < 5; ++i) p[toString(PopupName(i))] = false;
        for (auto& m : gm->listPopups) p[toString(m.name)] = m.obj ? m.obj->activeSelf() : false;
        s["windows"] = w;
        s["popups"] = p;
    }
    addInspectedState(s, drain);
    if (FadeScreen* f = FadeScreen::instance) s["fade"] = round3(f->alpha());
    if (AudioManager* a = AudioManager::instance) {
        s["audio"] = {{"soundOff", a->soundOff},
                      {"musicOff", a->musicOff},
                      {"musicPlaying", a->myMusic ? a->myMusic->isPlaying() : false}};
    }
    s["sounds"] = r.soundsPlayed;
    // The list was copied into s just above, so clearing it here loses nothing from this dump.
    if (drain) r.soundsPlayed.clear();
    s["log"] = drain ? tu::drainLog() : tu::peekLog();
    addServicesState(s, drain);
    const std::string& url = tu::System::lastUrl();
    s["url"] = url.empty() ? nlohmann::json() : nlohmann::json(url);
    return s;
}

}  // namespace tu::midend
