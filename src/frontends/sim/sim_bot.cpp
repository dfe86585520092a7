// `bot ROUNDS SEED`: a seeded player for soaks. It plays whole rounds with random drags, releases,
// power-ups, pauses, continues and new rounds through the runner's own commands, checks the board's
// invariants after every frame, and on a violation stops with the seed, the frame and a replayable script.
#include <fstream>
#include <random>
#include <sstream>

#include "frontends/sim/sim_state.h"
#include "platform/runtime.h"
#include "board/gameplay_control.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "shell/game_manager.h"

namespace sim {

namespace {

struct Bot {
    Runner& runner;
    std::mt19937 rng;  // the bot's own choices; the game's generator stays the game's
    std::vector<std::string> script;
    std::string violation;
    uint64_t frames = 0;
    int line = 0;

    bool run(const std::string& cmd) {
        script.push_back(cmd);
        return runner.runLine(cmd, ++line) == Runner::Ok && violation.empty();
    }
    int pick(int n) { return n <= 1 ? 0 : int(rng() % unsigned(n)); }
    float coord(float lo, float hi) { return lo + (hi - lo) * float(rng() % 1000) / 999.f; }
    static std::string fmt(float v) {
        std::ostringstream o;
        o.precision(3);
        o << std::fixed << v;
        return o.str();
    }

    bool playStep() {
        auto blocks = boardBlocks();
        int r = pick(100);
        if (r < 55 && !blocks.empty()) {
            const BlockView& b = blocks[size_t(pick(int(blocks.size())))];
            float tx = coord(-2.8f, 2.8f), ty = coord(-3.8f, 3.8f);
            return run("press " + fmt(b.x) + " " + fmt(b.y)) &&
                   run("drag " + fmt(tx) + " " + fmt(ty) + " " + fmt(coord(0.05f, 0.6f))) &&
                   run(pick(10) == 0 ? "frames 1" : "release");
        }
        if (r < 62) {
            static const char* kPowerUps[] = {"GameplayControl.BombCountDecrease", "GameplayControl.TimeCountDecrease",
                                              "GameplayControl.ScessorsCountDecrease", "GameplayControl.StarClick"};
            return run(std::string("call ") + kPowerUps[pick(4)]);
        }
        if (r < 64) return run("key back");
        if (r < 66) return run("call GameplayControl.next_button_pressed");
        if (r < 67) return run(pick(2) ? "focus lost" : "focus gained");
        return run("frames " + std::to_string(1 + pick(40)));
    }

    static bool shown(tu::Object* o) { return o && o->activeInHierarchy(); }

    bool step(int& rounds) {
        GameState st = GameManager::state;
        // The lose popup is what ends a round on screen; the state may still read CONTINUE when the offer closed
        // into it, and MENU after its Home until a new round starts.
        if (PopupLose* lose = PopupLose::instance; lose && shown(lose->gameObject())) {
            ++rounds;
            return run(pick(2) ? "call PopupLose.Play" : "call PopupLose.Home") && run("wait 1");
        }
        if (GameplayControl* gc = GameplayControl::instance; gc && shown(gc->CongratulationPanel.get()))
            return run("frames " + std::to_string(1 + pick(30))) && run("call GameplayControl.CongratulationPanelPlay");
        if (PopupMenu* menu = PopupMenu::instance; menu && shown(menu->gameObject()))
            return run("call PopupMenu.StartPlay") && run("frames 2");
        switch (st) {
            case GameState::MENU: return run("frames 5");
            case GameState::LOSE: return run("frames 5");
            case GameState::CONTINUE:
                if (!PopupContinue::instance || !shown(PopupContinue::instance->gameObject())) return run("frames 5");
                if (pick(2)) return run("ads rewarded pay") && run("call PopupContinue.RewardedAdBomb") && run("wait 1.5");
                return run("call PopupContinue.NoThank") && run("frames 2");
            case GameState::PAUSING:
                return run(pick(3) ? "call PopupPause.Continue" : "call PopupPause.Replay") && run("frames 2");
            case GameState::MyState: {
                auto blocks = boardBlocks();
                if (blocks.empty() || pick(4) == 0) return run("frames 10");
                const BlockView& b = blocks[size_t(pick(int(blocks.size())))];
                return run("press " + fmt(b.x) + " " + fmt(b.y)) && run("release") && run("frames 5");
            }
            default: return playStep();
        }
    }
};

}  // namespace

Runner::Result runBot(Runner& r, const std::vector<std::string>& t, std::ostream& err, std::string& why) {
    long long rounds = 0, seed = 0;
    if (t.size() != 3 || !(std::istringstream(t[1]) >> rounds) || !(std::istringstream(t[2]) >> seed) || rounds < 1) {
        why = "bot ROUNDS SEED";
        return Runner::ScriptError;
    }
    Bot bot{r, std::mt19937(uint32_t(seed)), {}, {}, 0, 0};
    auto previous = r.afterFrame;
    r.afterFrame = [&] {
        if (previous) previous();
        ++bot.frames;
        std::string v;
        if (bot.violation.empty() && !checkInvariants(v))
            bot.violation = v + " (frame " + std::to_string(tu::rt().frameCount()) + ")";
    };
    bot.run("seed " + std::to_string(seed));
    bot.run("ads rewarded ready");
    bot.run("pref int Tut 1");
    bot.run("load main");
    int played = 0;
    const uint64_t frameCap = uint64_t(rounds) * 60ull * 60ull * 20ull;  // 20 minutes of play per round at most
    while (played < rounds && bot.violation.empty() && bot.frames < frameCap)
        if (!bot.step(played) && bot.violation.empty()) break;
    r.afterFrame = previous;
    err << "bot: seed " << seed << ", rounds " << played << ", frames " << bot.frames << ", violations "
        << (bot.violation.empty() ? 0 : 1) << "\n";
    if (bot.violation.empty()) return Runner::Ok;
    std::string path = "/tmp/tierup-bot-" + std::to_string(seed) + ".sim";
    std::ofstream f(path);
    for (auto& l : bot.script) f << l << "\n";
    err << "bot: invariant violated: " << bot.violation << "\nbot: replay with ./tierup sim " << path << "\n";
    return Runner::ExpectFailed;
}

}  // namespace sim
