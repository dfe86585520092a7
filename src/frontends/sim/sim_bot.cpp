// `bot ROUNDS SEED [REPLAY]`: a seeded player for soaks. It plays whole rounds as a quick, impatient person
// would: drags, presses on sliding and falling blocks, pairs held as the bar runs out, the next-line control and
// power-ups pressed while a block is held or a line is due, Back and popup buttons pressed twice or during
// curtains. After every frame it checks the board's and the round's invariants; on a violation it stops with
// the seed, the frame and a replayable script (written to REPLAY, else into the runner's build folder).
// `bot check SCRIPT` plays such a script again under the same checks.
#include <fstream>
#include <random>
#include <sstream>

#include "board/gameplay_control.h"
#include "frontends/midend/tick_builder.h"
#include "frontends/sim/sim_bot.h"
#include "frontends/sim/soak.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "shell/game_manager.h"

namespace sim {

using tu::midend::Runner;

bool BotBase::run(const std::string& cmd) {
    script.push_back(cmd);
    return runner.runLine(cmd, ++line) == Runner::Ok && violation.empty();
}

int BotBase::pick(int n) { return n <= 1 ? 0 : int(rng() % unsigned(n)); }

float BotBase::coord(float lo, float hi) { return lo + (hi - lo) * float(rng() % 1000) / 999.f; }

std::string BotBase::fmt(float v) {
    std::ostringstream o;
    o.precision(3);
    o << std::fixed << v;
    return o.str();
}

bool BotBase::hold(int frames) {
    // A finger never holds perfectly still: it shakes a little around where it is.
    for (int i = 0; i < frames; ++i) {
        tu::Vec2 p = runner.pointer().pointer();
        if (!run(pick(3) ? "frames 1"
                         : "move " + fmt(p.x + coord(-0.05f, 0.05f)) + " " + fmt(p.y + coord(-0.05f, 0.05f))))
            return false;
    }
    return true;
}

bool BotBase::tap(const std::string& binding) {
    // Only what a finger could press: a shown, interactable button bound to the control.
    for (tu::Component* c : tu::rt().components()) {
        if (!c || std::string(c->typeName()) != "Button") continue;
        auto* b = static_cast<tu::Button*>(c);
        if (b->binding == binding && b->interactable && b->isActiveAndEnabled() && !b->gameObject()->destroyPending())
            return run("call " + binding);
    }
    return true;
}

void BotBase::writeReplay(const std::string& path, std::ostream& err) const {
    if (path.empty()) {
        err << "bot: replay script:\n";
        for (auto& l : script) err << l << "\n";
        return;
    }
    std::ofstream f(path);
    for (auto& l : script) f << l << "\n";
    err << "bot: replay with ./tierup sim " << path << "\n";
}

Runner::Result BotBase::finish(std::ostream& err, const std::string& figures, const char* what, const std::string& head,
                               const std::string& replayPath) {
    unwatch();
    err << figures << ", frames " << frames << ", " << what << " " << (violation.empty() ? 0 : 1) << "\n";
    if (violation.empty()) return Runner::Ok;
    err << head << violation << "\n";
    writeReplay(replayPath, err);
    return Runner::ExpectFailed;
}

namespace {

const char* const kPowerUps[] = {"GameplayControl.BombCountDecrease", "GameplayControl.TimeCountDecrease",
                                 "GameplayControl.ScessorsCountDecrease", "GameplayControl.StarClick"};

bool shown(const tu::Object* o) { return o && o->activeInHierarchy(); }

struct Bot : BotBase {
    using BotBase::BotBase;

    const Block* pickBlock(bool (*want)(const Block&)) {
        std::vector<const Block*> found;
        if (GameplayControl* gc = GameplayControl::instance)
            for (auto& h : gc->listAllBlocks)
                if (const Block* b = h.get(); b && want(*b)) found.push_back(b);
        return found.empty() ? nullptr : found[size_t(pick(int(found.size())))];
    }

    bool pressOn(const Block* b) {
        tu::Vec3 p = b->gameObject()->position();
        return run("press " + fmt(p.x + coord(-0.3f, 0.3f)) + " " + fmt(p.y + coord(-0.3f, 0.3f)));
    }

    bool release() { return run(pick(12) == 0 ? "frames 1" : "release"); }

    bool drag() {
        const Block* b = pickBlock([](const Block&) { return true; });
        if (!b) return run("frames 5");
        return pressOn(b) &&
               run("drag " + fmt(coord(-2.8f, 2.8f)) + " " + fmt(coord(-3.8f, 3.8f)) + " " + fmt(coord(0.f, 0.6f))) &&
               release();
    }

    // Presses a block while it slides, falls or rises, and holds it a while with small moves.
    bool pressMoving() {
        const Block* b = pickBlock([](const Block& x) { return x.isMoving; });
        if (!b) return run("frames " + std::to_string(1 + pick(6)));
        return pressOn(b) && hold(pick(40)) &&
               run("drag " + fmt(coord(-2.8f, 2.8f)) + " " + fmt(coord(-3.8f, 3.8f)) + " " + fmt(coord(0.f, 0.3f))) &&
               hold(pick(20)) && release();
    }

    // Waits for the end of the bar and holds a member of a pair across it.
    bool pairAtBarEnd() {
        GameplayControl* gc = GameplayControl::instance;
        const Block* b = pickBlock([](const Block& x) { return x.isAttached; });
        if (!gc || !b || !gc->iTimelineProgress) return run("frames 5");
        float fill = gc->iTimelineProgress->fill;
        int lead = int(fill * 12.f * 60.f) - pick(30);
        if (lead > 0 && !run("frames " + std::to_string(std::min(lead, 720)))) return false;
        b = pickBlock([](const Block& x) { return x.isAttached; });
        if (!b) return true;
        return pressOn(b) && hold(pick(60)) &&
               (pick(2) || run("drag " + fmt(coord(-2.8f, 2.8f)) + " " + fmt(coord(-3.8f, 3.8f)) + " 0.2")) &&
               release();
    }

    // Holds a block and, meanwhile, presses the next-line control or a power-up.
    bool controlWhileHeld() {
        const Block* b = pickBlock([](const Block&) { return true; });
        if (!b) return run("frames 5");
        const std::string control = pick(2) ? "GameplayControl.next_button_pressed" : kPowerUps[pick(4)];
        return pressOn(b) && hold(pick(10)) && tap(control) && hold(pick(20)) && (pick(3) || tap(control)) && release();
    }

    bool playStep() {
        if (GameManager::state == GameState::Delay) {
            // The line is due: a control, a power-up or a press in the window before it rises.
            int r = pick(3);
            if (r == 0) return tap("GameplayControl.next_button_pressed") && run("frames 1");
            if (r == 1) return tap(kPowerUps[pick(4)]) && run("frames 1");
            const Block* b = pickBlock([](const Block&) { return true; });
            return b ? pressOn(b) && hold(pick(30)) && release() : run("frames 1");
        }
        int r = pick(100);
        if (r < 40) return drag();
        if (r < 52) return pressMoving();
        if (r < 57) return pairAtBarEnd();
        if (r < 64) return controlWhileHeld();
        if (r < 71) return tap(kPowerUps[pick(4)]);
        if (r < 73) return tap("GameplayControl.next_button_pressed");
        if (r < 75) return run("key back") && (pick(2) || run("key back"));
        if (r < 76) return run(pick(2) ? "focus lost" : "focus gained");
        return run("frames " + std::to_string(1 + pick(40)));
    }

    // Presses a popup's button, sometimes twice or followed by another of its buttons within the curtain.
    bool popupChoice(const std::vector<std::string>& buttons) {
        const std::string& first = buttons[size_t(pick(int(buttons.size())))];
        if (!tap(first)) return false;
        int r = pick(4);
        if (r == 0) return run("frames " + std::to_string(pick(20))) && tap(first) && run("frames 2");
        if (r == 1)
            return run("frames " + std::to_string(pick(20))) && tap(buttons[size_t(pick(int(buttons.size())))]) &&
                   run("frames 2");
        if (r == 2) return run("frames " + std::to_string(pick(10))) && run("key back") && run("frames 2");
        return run("frames 2");
    }

    bool continueOffer() {
        if (!run(pick(3) ? "ads rewarded pay" : "ads rewarded skip")) return false;
        if (pick(2)) return popupChoice({"PopupContinue.NoThank"}) && run("wait 1");
        // The reward arrives after a delay; a second thought may press NO THANKS inside it.
        return tap("PopupContinue.RewardedAdBomb") && run("frames " + std::to_string(1 + pick(60))) &&
               (pick(2) || tap("PopupContinue.NoThank")) && run("wait 1.5");
    }

    bool myState() {
        GameplayControl* gc = GameplayControl::instance;
        if (gc && shown(gc->CongratulationPanel.get()))
            return run("frames " + std::to_string(1 + pick(30))) &&
                   popupChoice({"GameplayControl.CongratulationPanelPlay"});
        int r = pick(6);
        if (r == 0) return run("frames 10");
        if (r == 1) return tap(kPowerUps[pick(4)]) && run("frames 2");  // a second purchase while one is armed
        const Block* b = pickBlock([](const Block&) { return true; });
        if (!b) return run("frames 10");
        return pressOn(b) && release() && run("frames " + std::to_string(pick(10)));
    }

    bool step(int& rounds) {
        // The lose popup is what ends a round on screen; the state may still read CONTINUE when the offer closed
        // into it, and MENU after its Home until a new round starts.
        if (PopupLose* lose = PopupLose::instance; lose && shown(lose->gameObject())) {
            ++rounds;
            return popupChoice({"PopupLose.Play", "PopupLose.Home"}) && run("wait 1");
        }
        if (PopupMenu* menu = PopupMenu::instance; menu && shown(menu->gameObject()))
            return run("call PopupMenu.StartPlay") && run("frames 2");
        switch (GameManager::state) {
            case GameState::MENU:
            case GameState::LOSE:
                return run("frames 5");
            case GameState::CONTINUE:
                if (!PopupContinue::instance || !shown(PopupContinue::instance->gameObject())) return run("frames 5");
                return continueOffer();
            case GameState::PAUSING:
                return popupChoice(
                    {"PopupPause.Continue", "PopupPause.Continue", "PopupPause.Replay", "PopupPause.GotoMenu"});
            case GameState::MyState:
                return myState();
            default:
                return playStep();
        }
    }
};

}  // namespace

bool parseBotArgs(const std::vector<std::string>& t, long long& rounds, long long& seed, std::string& replay) {
    if (t.size() != 3 && t.size() != 4) return false;
    char* end = nullptr;
    rounds = std::strtoll(t[1].c_str(), &end, 10);
    if (!end || *end || rounds < 1 || rounds > 1000000) return false;
    seed = std::strtoll(t[2].c_str(), &end, 10);
    if (!end || *end || t[2].empty()) return false;
    if (t.size() == 4) replay = t[3];
    return true;
}

std::string defaultReplay(const Runner& r, const char* kind, long long seed) {
    const std::string& dir = r.config().replayDir;
    return dir.empty() ? std::string() : dir + "/" + kind + "-replay-" + std::to_string(seed) + ".sim";
}

namespace {
// `bot check SCRIPT`: a script (a replay the bot wrote, cut down or not) played line by line with the same
// per-frame checks as the bot's rounds, stopping at the first violation with the script's line that ran it.
Runner::Result checkScript(Runner& r, const std::string& path, std::ostream& err, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "bot check: cannot read " + path;
        return Runner::ScriptError;
    }
    BotBase bot(r, 0);
    RoundWatch watch;
    bot.watchFrames([&](std::string& v) { return checkInvariants(v) && watch.check(v); });
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text) && bot.violation.empty())
        if (++lineNo, r.runLine(text, lineNo) != Runner::Ok && bot.violation.empty()) {
            why = "bot check: " + path + " line " + std::to_string(lineNo) + " failed";
            return Runner::ScriptError;
        }
    bot.unwatch();
    err << "bot check: " << path << ", lines " << lineNo << ", frames " << bot.frames << ", violations "
        << (bot.violation.empty() ? 0 : 1) << "\n";
    if (bot.violation.empty()) return Runner::Ok;
    err << "bot check: invariant violated at line " << lineNo << ": " << bot.violation << "\n";
    return Runner::ExpectFailed;
}
}  // namespace

Runner::Result runBot(Runner& r, const std::vector<std::string>& t, std::ostream& err, std::string& why) {
    if (t.size() == 3 && t[1] == "check") return checkScript(r, t[2], err, why);
    long long rounds = 0, seed = 0;
    std::string replay;
    if (!parseBotArgs(t, rounds, seed, replay)) {
        why = "bot ROUNDS SEED [REPLAY]";
        return Runner::ScriptError;
    }
    Bot bot(r, uint32_t(seed));
    RoundWatch watch;
    bot.watchFrames([&](std::string& v) { return checkInvariants(v) && watch.check(v); });
    bot.run("seed " + std::to_string(seed));
    bot.run("ads rewarded ready");
    bot.run("pref int Tut 1");
    bot.run("load main");
    int played = 0;
    const uint64_t frameCap = uint64_t(rounds) * 60ull * 60ull * 20ull;  // 20 minutes of play per round at most
    while (played < rounds && bot.violation.empty() && bot.frames < frameCap)
        if (!bot.step(played) && bot.violation.empty()) break;
    return bot.finish(err, "bot: seed " + std::to_string(seed) + ", rounds " + std::to_string(played), "violations",
                      "bot: invariant violated: ", replay.empty() ? defaultReplay(r, "bot", seed) : replay);
}

Runner::Result botCommand(Runner& r, const std::vector<std::string>& t, std::ostream& err, std::string& why) {
    return t.size() >= 2 && t[1] == "tutorial" ? runTutorialBot(r, t, err, why) : runBot(r, t, err, why);
}

}  // namespace sim
