// Verifying a replay: a fresh session fed the record, its re-recording compared with the record, the state hash.
#include "frontends/sim/verify.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "frontends/sim/sim_state.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "scenes/fresh_round.h"
#include "scenes/main_scene.h"
#include "services/local_game_services.h"
#include "services/local_notifications.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"

namespace sim {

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

bool writeReplayFile(const std::string& path, const tu::Replay& r, std::string& why) {
    std::vector<uint8_t> bytes = tu::encodeReplay(r);
    std::string tmp = path + ".part";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        why = "cannot write " + path;
        return false;
    }
    return true;
}

namespace {
constexpr char kTooLong[] = "more frames than the record claims";
constexpr char kEndsEarly[] = "the record ends before its last frame";

// The reason a replay of r stops for on its stream alone (empty when it reads through to its end with the frames
// the header claims), with the frames it reads before that.
std::string streamFault(const tu::Replay& r, uint64_t limit, uint64_t& frames) {
    tu::StreamCheck c = tu::checkReplayStream(r, limit);
    frames = c.frames;
    if (c.outcome == tu::StreamCheck::Outcome::Fault) return c.why;
    if (c.outcome == tu::StreamCheck::Outcome::TooLong) return kTooLong;
    return c.frames != r.header.frames ? kEndsEarly : "";
}
}  // namespace

namespace {
// A saved record's text as the game reads it: the new player's record when there is none or it is unreadable.
nlohmann::json savedRecord(const std::string& text) {
    DataSaveModule d;
    if (!text.empty())
        if (auto read = DataSaveModule::fromJson(text)) d = *read;
    return nlohmann::json::parse(d.toJson());
}
}  // namespace

std::optional<tu::Replay> readReplayFile(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return why = "cannot read " + path, std::nullopt;
    std::vector<uint8_t> bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        if (bytes.size() > tu::kMaxReplayBytes + 64)
            return why = path + " is larger than any round's record", std::nullopt;
    }
    return tu::decodeReplay(bytes.data(), bytes.size(), why);
}

Verdict verifyReplay(const tu::Replay& r, uint64_t maxFrames) {
    Verdict v;
    v.seed = r.header.seed;
    v.version = r.header.version;
    v.startLevel = r.header.startLevel;
    v.round = r.header.round;
    std::string startData;
    for (const auto& e : r.header.prefs)
        if (e.key == GameManager::kDataKey && !e.isInt) startData = e.s;
    v.savedStart = savedRecord(startData);
    uint64_t limit = std::min(maxFrames, r.header.frames);
    // A stream that cannot be read to its end, or holds another count of frames than its header claims, is
    // refused before a session is built: the session and its scene cost far more than reading the whole stream.
    if (std::string why = streamFault(r, limit, v.frames); !why.empty()) {
        v.reason = why;
        return v;
    }
    tu::ReplayPlayer player(r);
    auto store = std::make_unique<tu::MemoryPrefStore>();
    for (const auto& e : r.header.prefs) {
        if (e.isInt)
            store->setInt(e.key, e.i);
        else
            store->setString(e.key, e.s);
    }
    tu::Session::Config sc;
    sc.store = std::move(store);
    sc.clock = r.header.clock;
    sc.seed = r.header.seed;
    sc.services = tu::Session::Services::Replay;
    sc.replay = &player;
    sc.call = playerCall;
    sc.load = sessionLoad;
    sc.freshRounds = true;
    sc.carry = r.header.carry;
    scenes::registerScenes();
    tu::Session session(std::move(sc));
    session.setRound(r.header.round);
    tu::Random::restore(r.header.board);
    tu::WheelRandom::restore(r.header.wheel);
    tu::Recorder again(nullptr, nullptr);
    session.setObserver(&again);

    tu::TickInput in;
    std::string why;
    // The seed a round is dealt from is the one in force when it starts (a shared board's round reseeds the
    // generator then); reseeding while it runs would deal the rest of it from another seed than the one claimed.
    // A record carries the generator's state too: until something seeds it, a state that is not its seed's
    // would deal another opening whatever seed the record names.
    tu::Pcg32 named;
    named.seed(r.header.seed);
    bool fromSeed = r.header.board == named;
    bool inRound = false, ended = false;
    // The start level the menu deals from is one the saved record the round started from allows.
    int32_t levelMax = v.savedStart.value("levelMax", 0);
    for (;;) {
        tu::ReplayPlayer::Next n = player.next(in);
        if (n == tu::ReplayPlayer::Next::End) break;
        if (n == tu::ReplayPlayer::Next::Error) break;
        // A round's record ends with the tick its round ended in: nothing a player did after it is the round's.
        if (ended) {
            why = "an input after the round's end";
            break;
        }
        if (in.frame && session.ticks() >= limit) {
            why = kTooLong;
            break;
        }
        uint64_t seeded = session.reseeds();
        if (!session.step(in, &why)) {
            why = "an input the game refused: " + why;
            break;
        }
        if (player.failed()) break;
        fromSeed = fromSeed || session.reseeds() != seeded;
        // The lose popup ends a round, also where the game's state still says CONTINUE (the offer declined):
        // PLAY AGAIN then deals the next round from its own seed.
        tu::RoundView round = session.roundView();
        bool now = round.inRound && !round.over;
        if (now && !inRound && !fromSeed) {
            why = "the record's board generator does not start from its seed";
            break;
        }
        if (now && !inRound) v.seed = session.seed();
        if (now && !inRound && round.startLevel > std::max(0, levelMax)) {
            why = "a start level the saved record does not allow: " + std::to_string(round.startLevel) +
                  " (its levelMax is " + std::to_string(levelMax) + ")";
            break;
        }
        ended = ended || again.roundEnded() || session.roundPending();
        if (now && inRound && session.seed() != v.seed) {
            why = "the generator was reseeded during the round";
            break;
        }
        inRound = now;
    }
    if (why.empty() && player.failed()) why = player.error();
    v.frames = session.ticks();
    v.seconds = tu::rt().time();
    std::optional<tu::Replay> mine = again.snapshot(r.header.end);
    if (mine) {
        v.score = again.roundScore();
        v.tier = mine->header.tier;
        v.startLevel = mine->header.startLevel;
    }
    session.setObserver(nullptr);
    if (why.empty() && v.frames != r.header.frames) why = kEndsEarly;
    if (why.empty() && (!mine || mine->stream != r.stream)) {
        size_t at = 0;
        while (mine && at < mine->stream.size() && at < r.stream.size() && mine->stream[at] == r.stream[at]) ++at;
        why = "the replay departs from the record at stream byte " + std::to_string(at);
    }
    // The hash is the dearest part of a verdict; a replay already refused does not need it.
    if (why.empty()) v.hash = tu::roundHash(stateHash(), r.header.round);
    if (why.empty() && v.hash != r.header.hash) why = "the final state differs from the recorded one";
    if (why.empty() && (v.score != r.header.score || v.tier != r.header.tier || v.startLevel != r.header.startLevel))
        why = "the score, tier or start level differs from the recorded one";
    if (why.empty() && r.header.end == tu::ReplayEnd::Interrupted)
        why = "the round did not end (an interrupted record)";
    v.valid = why.empty();
    v.reason = why;
    if (v.valid) v.savedEnd = savedRecord(tu::prefs().getString(GameManager::kDataKey));
    return v;
}

std::string verdictJson(const Verdict& v) {
    nlohmann::json j = {
        {"valid", v.valid},   {"score", v.score},           {"tier", v.tier},
        {"frames", v.frames}, {"seconds", v.seconds},       {"hash", hashText(v.hash)},
        {"seed", v.seed},     {"startLevel", v.startLevel}, {"version", v.version},
        {"reason", v.reason}, {"round", v.round},           {"saved", {{"start", v.savedStart}, {"end", v.savedEnd}}}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int verifyMain(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string why;
    std::optional<tu::Replay> r = readReplayFile(path, why);
    if (!r) {
        err << "verify: " << why << "\n";
        Verdict bad;
        bad.reason = why;
        out << verdictJson(bad) << "\n";
        return 2;
    }
    Verdict v = verifyReplay(*r);
    out << verdictJson(v) << "\n";
    return v.valid ? 0 : 1;
}

}  // namespace sim
