// The runner: the session it builds (live, watching, resuming), command parsing and execution, scripted frames and
// input, expectations.
#include "frontends/midend/runner.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "frontends/midend/records.h"
#include "frontends/midend/session_hooks.h"
#include "frontends/midend/state.h"
#include "frontends/midend/tick_builder.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "scenes/main_scene.h"

namespace tu::midend {

// The Runner constructor fills these members by position in a braced list, so a field added,
// removed or moved here has to change there too. The session works with plain pointers to the
// recorder and the player, and both are declared after it, so the default order of destruction
// would end them first; that is why ~Runner takes the session down by hand.
struct Runner::Impl {
    std::ostream* out;
    std::ostream* err;
    Config cfg;
    TickBuilder builder;
    std::unique_ptr<tu::Session> session;
    std::unique_ptr<tu::Recorder> recorder;
    std::optional<tu::Replay> lastRound;
    int roundsEnded = 0;
    // Set exactly while a record is being played: watching() tests this pointer, and resume()
    // drops it to turn the runner over to live play.
    std::unique_ptr<tu::ReplayPlayer> player;
    // Latched by watchStep() when the replay ends or fails, so later calls answer End without
    // stepping the session again.
    bool watchOver = false;

    void roundEnded(const tu::Replay& r);
};

// The recorder calls this with a finished round. The round is stored and counted before the file
// is named, so the first one becomes round-1.tur. A file that cannot be written is reported on err
// and nothing more: the script goes on, and cfg.roundEnded still gets the round.
void Runner::Impl::roundEnded(const tu::Replay& r) {
    lastRound = r;
    ++roundsEnded;
    if (!cfg.recordDir.empty()) {
        std::string path = cfg.recordDir + "/round-" + std::to_string(roundsEnded) + ".tur";
        std::string why;
        if (!writeReplayFile(path, r, why)) *err << "replay: " << why << "\n";
    }
    if (cfg.roundEnded) cfg.roundEnded(r);
}

namespace {

// Quotes mean nothing here and runs of blanks collapse, so arguments that are free text are cut
// from the line with restAfter() instead.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> t;
    std::istringstream is(line);
    std::string w;
    while (is >> w) t.push_back(w);
    return t;
}

// The whole token must be a number: "1.5x" stops at the x and fails. The empty string needs its
// own test, since strtof then stops at the terminator just as it does after a good number. The
// finite test turns away "nan", "inf" and values too large for a float, so callers can compare and
// convert the result. `out` is written even on failure.
bool toFloat(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end && *end == '\0' && !s.empty() && std::isfinite(out);
}

// Base 10 is fixed, so "0x10" is read as 0, stops at the x and is refused.
bool toInt(const std::string& s, long long& out) {
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0' && !s.empty();
}

// A script may ask for any number; more frames than a year of play is a script error, not an overflow.
constexpr double kMaxFrames = 60.0 * 60 * 60 * 24 * 365;

// Rounds a part of a frame up, so 0.01 s still takes one frame. The small subtraction absorbs
// float error: 0.1 as a float is slightly more than 0.1, times 60 gives about 6.00000009, and
// without it ceil would answer 7 frames instead of 6.
int framesFor(float seconds) { return seconds <= 0 ? 0 : int(std::ceil(double(seconds) * 60.0 - 1e-6)); }

// The rest of the line after the first `skip` tokens, leading blanks removed.
std::string restAfter(const std::string& line, int skip) {
    // Walks the original text instead of joining tokens, so blanks inside the rest survive:
    // skipping 3 in "pref str title a  b" gives "a  b" with both blanks. With fewer tokens than
    // `skip`, i stops at the end and the result is empty.
    size_t i = 0;
    for (int k = 0; k < skip; ++k) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    return line.substr(i);
}

std::string stripComment(const std::string& line) {
    // `#` starts a comment, except inside the text of `pref str` (which runs to the end of the line) and inside
    // a double-quoted text (a `call` argument).
    auto t = tokens(line);
    // Decided on tokens, so extra blanks between the two words make no difference.
    if (t.size() >= 2 && t[0] == "pref" && t[1] == "str") return line;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // A backslash inside quotes hides the next character from the scan. In "a\"#b" the escaped
        // quote is stepped over, `quoted` stays true and the # remains part of the text.
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && line[i] == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

// `call NAME [ARG]`: ARG is a 32-bit integer or one double-quoted text (JSON escapes); nothing may follow it.
bool parseCallArg(const std::string& rest, CallArg& arg, std::string& why) {
    std::string text = rest;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // No argument is valid: arg is left as the caller made it, and the event then goes out with
    // neither a number nor a text.
    if (text.empty()) return true;
    if (text.front() == '"') {
        // Parsing the whole remainder as one JSON value is what refuses trailing words: "a" b is
        // not valid JSON. With exceptions turned off, a bad text comes back as a discarded value
        // instead of throwing.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_string()) {
            why = "call's text ARG must be one double-quoted string";
            return false;
        }
        arg.kind = CallArg::Text;
        arg.text = j.get<std::string>();
        return true;
    }
    long long v;
    if (!toInt(text, v) || v < INT32_MIN || v > INT32_MAX) {
        why = "call's ARG must be a 32-bit integer or a double-quoted text";
        return false;
    }
    arg.kind = CallArg::Int;
    arg.i = int32_t(v);
    return true;
}

// Equality for `expect`: numbers may differ by up to 0.001, whether stored as integers or floats,
// so 1.0005 matches 1 and 1.002 does not. The tolerance also reaches numbers nested in arrays and
// objects. A number and a string holding the same digits do not match.
bool jsonNear(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) <= 0.001;
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!jsonNear(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object() && b.is_object()) {
        // Equal sizes plus each key of a being found in b means the two key sets are the same, so
        // b need not be walked as well.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()) || !jsonNear(it.value(), b[it.key()])) return false;
        return true;
    }
    return a == b;
}

}  // namespace

// The result points into `state`, so it is good only as long as that object lives unchanged.
const nlohmann::json* resolvePath(const nlohmann::json& state, const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '.') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    const nlohmann::json* node = &state;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (node->is_object()) {
            // Longest key first: "texts.GameplayControl.tScore" names the key "GameplayControl.tScore".
            bool found = false;
            // Tries the join of parts i to j-1, shortest last. For "texts.GameplayControl.tScore",
            // i = 0 fails with three parts and with two, then matches "texts"; at i = 1 the two
            // remaining parts match as one key.
            for (size_t j = parts.size(); j > i && !found; --j) {
                std::string key = parts[i];
                for (size_t k = i + 1; k < j; ++k) key += "." + parts[k];
                auto it = node->find(key);
                if (it != node->end()) {
                    node = &*it;
                    // The outer loop's ++i then lands on j, the first part the key did not use.
                    i = j - 1;
                    found = true;
                }
            }
            if (!found) return nullptr;
        } else if (node->is_array()) {
            long long idx;
            if (!toInt(parts[i], idx) || idx < 0 || size_t(idx) >= node->size()) return nullptr;
            node = &(*node)[size_t(idx)];
        } else {
            // Path parts are left over, but a plain value has nothing inside it to name.
            return nullptr;
        }
    }
    return node;
}

Runner::Runner(std::ostream& out, std::ostream& err) : Runner(out, err, Config{}) {}

Runner::Runner(std::ostream& out, std::ostream& err, Config cfg)
    : impl_(new Impl{&out, &err, std::move(cfg), {}, {}, {}, {}, 0, {}, false}) {
    Impl& I = *impl_;
    tu::Session::Config sc;
    if (I.cfg.makeStore) sc.store = I.cfg.makeStore();
#ifndef TU_NO_SQLITE  // the browser build installs its own store and passes no path
    if (!sc.store && !I.cfg.prefsPath.empty()) sc.store = std::make_unique<tu::SqlitePrefStore>(I.cfg.prefsPath);
#endif
    // A fixed start makes scripts that depend on the date or time give the same result on each
    // run.
    if (I.cfg.pinClock) sc.clock = tu::Clock::fromCivil(2026, 1, 1, 12, 0, 0);
    sc.seed = I.cfg.seed.value_or(1);
    sc.services = I.cfg.scriptedServices ? tu::Session::Services::Scripted : tu::Session::Services::Installed;
    // A script's call that is no player's tap still runs, but the round it falls in is no player's record.
    sc.call = [this](const tu::TickEvent& e, std::string& why) {
        // scriptCall() sets this when the call did something a player's tap could not. The
        // recorder is tested for null because it is created after the session that owns this
        // callback.
        bool operated = false;
        bool ok = scriptCall(e, why, operated);
        if (operated && impl_->recorder && impl_->recorder->started())
            impl_->recorder->spoil("`call " + e.name + "` is no player's tap");
        return ok;
    };
    sc.load = sessionLoad;
    sc.freshRounds = true;
    if (I.cfg.watch) {
        // A replay watched plays on a store of its own, from its own start: the player's saves stay as they are.
        // A round resumed plays on the caller's store (or the one installed), recorded again.
        I.player = std::make_unique<tu::ReplayPlayer>(*I.cfg.watch);
        if (!I.cfg.resume) sc.store = std::make_unique<tu::MemoryPrefStore>();
        I.session = sessionFromRecord(*I.cfg.watch, *I.player, std::move(sc.store), std::move(sc.call));
    } else {
        scenes::registerScenes();
        I.session = std::make_unique<tu::Session>(std::move(sc));
    }
    I.recorder = std::make_unique<tu::Recorder>(stateHash, [this](const tu::Replay& r) { impl_->roundEnded(r); });
    // The recorder exists in each mode, so recorder() has something to return, but it listens to
    // live and resumed sessions, not to a round merely watched.
    if (!I.cfg.watch || I.cfg.resume) I.session->setObserver(I.recorder.get());
}

const Runner::Config& Runner::config() const { return impl_->cfg; }

Runner::~Runner() {
    // Detach the recorder first, so nothing the session does while it is torn down reaches it;
    // then end the session while the recorder and player it refers to still exist.
    impl_->session->setObserver(nullptr);
    impl_->session.reset();
    delete impl_;
}

tu::Session& Runner::session() { return *impl_->session; }
tu::Recorder& Runner::recorder() { return *impl_->recorder; }
TickBuilder& Runner::pointer() { return impl_->builder; }

// A finished round wins over the one in progress: during a second round this still returns the
// first.
std::optional<tu::Replay> Runner::lastReplay() {
    if (impl_->lastRound) return impl_->lastRound;
    return impl_->recorder->snapshot(tu::ReplayEnd::Interrupted);
}

// A refused step returns at once, so neither a pending round nor afterFrame runs for it.
bool Runner::tick(const tu::TickInput& in, std::string* why) {
    if (!impl_->session->step(in, why)) return false;
    // A round asked for starts in its own world before the next command or drawn frame; a replay watched has
    // its own Load for it.
    if (!watching()) impl_->session->startPendingRound();
    if (in.frame && afterFrame) afterFrame();
    return true;
}

void Runner::frame() { tick(impl_->builder.idle()); }

bool Runner::watching() const { return impl_->player != nullptr; }

Runner::WatchStep Runner::watchStep() {
    Impl& I = *impl_;
    if (!I.player || I.watchOver) return WatchStep::End;
    tu::TickInput in;
    std::string why;
    // The order matters: next() fills `in`, tick() plays it, and failed() is asked last because
    // the player can find a departure while the tick runs. A record that simply runs out ends here
    // too, with nothing printed.
    if (I.player->next(in) != tu::ReplayPlayer::Next::Tick || !tick(in, &why) || I.player->failed()) {
        if (I.player->failed()) *I.err << "replay: " << I.player->error() << "\n";
        if (!why.empty()) *I.err << "replay: " << why << "\n";
        I.watchOver = true;
        return WatchStep::End;
    }
    return in.frame ? WatchStep::Frame : WatchStep::Event;
}

bool Runner::resume(std::string& why) {
    Impl& I = *impl_;
    if (!I.player || !I.cfg.resume) return why = "not a round to resume", false;
    // watchStep() reports trouble on I.err, so the stream is swapped for a local one during the
    // playback. Its text becomes `why`, and any text there counts as failure.
    std::ostringstream quiet;
    std::ostream* err = I.err;
    I.err = &quiet;
    while (watchStep() != WatchStep::End) {
    }
    I.err = err;
    why = quiet.str();
    if (I.player->failed() || !why.empty()) return false;
    // The session must stop answering from the player before the player is destroyed. Once it is
    // gone, watching() is false and tick() starts pending rounds again.
    I.session->goLive();
    I.player.reset();
    I.cfg.watch.reset();
    return true;
}

nlohmann::json Runner::state() {
    nlohmann::json s = buildState();
    if (extendState) extendState(s);
    return s;
}

bool Runner::isFramelessCommand(const std::string& line) {
    auto t = tokens(stripComment(line));
    if (t.empty()) return true;
    // A list of what is allowed: a word not named here, known or not, answers false. `load` is
    // left out because it runs one frame after its event.
    static const char* kFrameless[] = {"pref", "call", "toggle", "fixture", "set", "ads", "signin", "seed", "clock"};
    for (const char* c : kFrameless)
        if (t[0] == c) return true;
    return false;
}

Runner::Result Runner::run(std::istream& in) {
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so messages give the line as an editor shows it.
        ++n;
        Result r = runLine(line, n);
        if (r != Ok) return r;
    }
    return Ok;
}

Runner::Result Runner::runLine(const std::string& raw, int lineNo) {
    Impl& I = *impl_;
    std::string line = stripComment(raw);
    auto t = tokens(line);
    if (t.empty()) return Ok;
    auto bad = [&](const std::string& why) {
        *I.err << "line " << lineNo << ": " << why << "\n";
        return ScriptError;
    };
    const std::string& cmd = t[0];
    TickBuilder& B = I.builder;
    // Sends one event in a tick without a frame: game time does not advance and afterFrame is not
    // called. A refusal becomes a ScriptError carrying the session's reason.
    auto event = [&](tu::TickEvent e) {
        tu::TickInput ti;
        ti.frame = false;
        ti.before.push_back(std::move(e));
        std::string why;
        return tick(ti, &why) ? Ok : bad(why);
    };
    // Commands that reach past the game's inputs make the round's record unreplayable.
    static const char* kUnrecordable[] = {"pref", "fixture", "set"};
    for (const char* c : kUnrecordable)
        if (cmd == c && I.recorder->started()) I.recorder->spoil("`" + cmd + "` ran during the recorded session");

    if (cmd == "seed") {
        long long v;
        if (t.size() != 2 || !toInt(t[1], v)) return bad("seed takes one integer");
        return event({tu::TickEvent::Seed, false, {}, {}, v, {}});
    } else if (cmd == "clock") {
        if (t.size() != 2) return bad("clock takes YYYY-MM-DDTHH:MM:SS");
        auto v = tu::Clock::parse(t[1]);
        if (!v) return bad("unreadable date and time: " + t[1]);
        return event({tu::TickEvent::Clock, false, {}, {}, *v, {}});
    } else if (cmd == "pref") {
        if (t.size() >= 4 && t[1] == "int") {
            long long v;
            if (!toInt(t[3], v) || t.size() != 4 || v < INT32_MIN || v > INT32_MAX)
                return bad("pref int KEY N: N must be a 32-bit integer");
            tu::prefs().setInt(t[2], int32_t(v));
        } else if (t.size() >= 3 && t[1] == "str") {
            // KEY with no text after it stores an empty string.
            tu::prefs().setString(t[2], restAfter(raw, 3));
        } else if (t.size() == 3 && t[1] == "del") {
            tu::prefs().deleteKey(t[2]);
        } else {
            return bad("pref int KEY N | pref str KEY TEXT | pref del KEY");
        }
    } else if (cmd == "load") {
        if (t.size() != 2 || (t[1] != "main" && t[1] != "tutorial")) return bad("load main | load tutorial");
        int index = t[1] == "main" ? scenes::kMainSceneIndex : scenes::kTutorialSceneIndex;
        // A refused load returns before the frame, so no frame is run on a scene that was not
        // loaded.
        if (Result r = event({tu::TickEvent::Load, false, {}, {}, index, {}}); r != Ok) return r;
        frame();
    } else if (cmd == "frames" || cmd == "wait") {
        float v;
        if (t.size() != 2 || !toFloat(t[1], v) || v < 0) return bad(cmd + " takes a non-negative number");
        // Checked before the conversion below: the limit, 1,892,160,000 frames, still fits an int,
        // while a larger float might not.
        if ((cmd == "frames" ? double(v) : double(v) * 60) > kMaxFrames)
            return bad(cmd + ": more than a year of frames");
        int n = cmd == "frames" ? int(v) : framesFor(v);
        // int() cuts the fraction, so 2.5 becomes 2, no longer equals v and is refused.
        if (cmd == "frames" && float(n) != v) return bad("frames takes a whole number");
        for (int i = 0; i < n; ++i) frame();
    } else if (cmd == "press" || cmd == "move") {
        float x, y;
        if (t.size() != 3 || !toFloat(t[1], x) || !toFloat(t[2], y)) return bad(cmd + " X Y");
        tick(cmd == "press" ? B.press({x, y}) : B.move({x, y}));
    } else if (cmd == "drag") {
        float x, y, s;
        if (t.size() != 4 || !toFloat(t[1], x) || !toFloat(t[2], y) || !toFloat(t[3], s) || s < 0)
            return bad("drag X Y S");
        if (double(s) * 60 > kMaxFrames) return bad("drag: more than a year of frames");
        for (const tu::TickInput& ti : B.drag({x, y}, framesFor(s))) tick(ti);  // S = 0: only the pointer moves
    } else if (cmd == "release") {
        if (t.size() != 1) return bad("release takes no argument");
        tick(B.release());
    } else if (cmd == "key") {
        if (t.size() != 2 || t[1] != "back") return bad("key back");
        tick(B.back());
    } else if (cmd == "focus") {
        if (t.size() != 2 || (t[1] != "lost" && t[1] != "gained")) return bad("focus lost | focus gained");
        return event({tu::TickEvent::Focus, t[1] == "gained", {}, {}, 0, {}});
    } else if (cmd == "app") {
        if (t.size() != 2 || (t[1] != "pause" && t[1] != "resume")) return bad("app pause | app resume");
        return event({tu::TickEvent::Pause, t[1] == "pause", {}, {}, 0, {}});
    } else if (cmd == "call") {
        if (t.size() < 2) return bad("call NAME [ARG]");
        CallArg arg;
        std::string why;
        if (!parseCallArg(restAfter(line, 2), arg, why)) return bad(why);
        tu::TickEvent e{tu::TickEvent::Call, false, t[1], std::nullopt, 0, {}};
        if (arg.kind == CallArg::Int) e.arg = arg.i;
        if (arg.kind == CallArg::Text) e.text = arg.text;
        return event(e);
    } else if (cmd == "toggle") {
        if (t.size() != 3 || (t[2] != "on" && t[2] != "off")) return bad("toggle Class.field on|off");
        return event({tu::TickEvent::Toggle, t[2] == "on", t[1], std::nullopt, 0, {}});
    } else if (cmd == "replay") {
        if (t.size() != 3 || t[1] != "save") return bad("replay save PATH");
        std::optional<tu::Replay> r = lastReplay();
        if (!I.recorder->spoiled().empty()) return bad("replay save: " + I.recorder->spoiled());
        if (!r) return bad("replay save: nothing recorded yet (no scene was loaded)");
        std::string why;
        if (!writeReplayFile(restAfter(line, 2), *r, why)) return bad("replay save: " + why);
    } else if (cmd == "ads" || cmd == "signin") {
        std::string why;
        if (!scriptService(t, why)) return bad(why);
    } else if (cmd == "fixture") {
        std::string why;
        if (!runFixture(t, why)) return bad(why);
    } else if (cmd == "set") {
        if (t.size() != 3) return bad("set PATH VALUE");
        std::string why;
        if (!setField(t[1], t[2], why)) return bad(why);
    } else if (cmd == "dump") {
        *I.out << state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        I.out->flush();
    } else if (cmd == "expect") {
        if (t.size() < 3) return bad("expect PATH VALUE");
        std::string text = restAfter(line, 2);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        // JSON is tried first, so 3 is a number and true a boolean; to expect the text 3 the
        // script must write it in double quotes.
        nlohmann::json want = nlohmann::json::parse(text, nullptr, false);
        if (want.is_discarded()) want = text;  // a bare word is a string
        nlohmann::json s = buildState(false);
        if (extendState) extendState(s);  // a front end's own keys can be expected too
        const nlohmann::json* got = resolvePath(s, t[1]);
        if (!got || !jsonNear(*got, want)) {
            // The replacing handler keeps text that is not valid UTF-8 from making dump() throw
            // while a failure is being reported.
            auto text = [](const nlohmann::json& j) {
                return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            };
            *I.err << "line " << lineNo << ": expect " << t[1] << ": expected " << text(want) << ", actual "
                   << (got ? text(*got) : std::string("(missing)")) << "\n";
            // Returned without bad(), so a caller can tell a wrong value from a broken script.
            return ExpectFailed;
        }
    } else if (cmd == "bot" && I.cfg.bot) {
        std::string why;
        // ExpectFailed passes through as it is; a ScriptError gets the line number and reason from
        // bad().
        Result r = I.cfg.bot(*this, t, *I.err, why);
        if (r == ScriptError) return bad(why);
        return r;
    } else {
        // `bot` also arrives here when no bot is configured, and is unknown unless the front end's
        // own hook takes it.
        std::string why;
        std::optional<Result> r = extraCommand ? extraCommand(t, why) : std::nullopt;
        if (!r) return bad("unknown command '" + cmd + "'");
        if (*r == ScriptError) return bad(why);
        return *r;
    }
    return Ok;
}

}  // namespace tu::midend
