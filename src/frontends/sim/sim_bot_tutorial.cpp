// `bot tutorial RUNS SEED [REPLAY]`: the tutorial soak. Each run loads the tutorial, plays random, quick input on
// it, and then walks the lesson from whatever step it reached: the step's movable tile is carried along a path of
// free cells to its destination, step by step, until the end panel shows. A run that cannot reach the end panel
// is a violation: a new player would be stuck in a lesson they cannot finish.
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "frontends/sim/sim_bot.h"
#include "frontends/sim/soak.h"
#include "tutorial/tutorial_manager.h"

namespace sim {

using tu::midend::Runner;

namespace {

using CellKey = std::pair<int, int>;

float cx(int x) { return float(x) - 2.5f; }
float cy(int y) { return float(y) - 3.5f; }

bool anyTileMoving() {
    TutorialManager* tm = TutorialManager::instance;
    if (!tm) return false;
    for (auto& h : tm->listAllBlocks)
        if (const TutorialBlock* b = h.get();
            b && !b->isDestroyed() && (b->isMoving || tu::rt().tweening(b->gameObject())))
            return true;
    return false;
}

// The free cells' path from `from` to `to` (both included), moving a row or a column at a time; `to` may hold
// the tile to merge with.
std::optional<std::vector<CellKey>> freePath(CellKey from, CellKey to, const std::set<CellKey>& taken, int w, int h) {
    std::map<CellKey, CellKey> came{{from, from}};
    std::deque<CellKey> open{from};
    while (!open.empty()) {
        CellKey c = open.front();
        open.pop_front();
        if (c == to) {
            std::vector<CellKey> path{c};
            while (path.back() != from) path.push_back(came[path.back()]);
            return std::vector<CellKey>(path.rbegin(), path.rend());
        }
        const CellKey next[] = {
            {c.first, c.second + 1}, {c.first - 1, c.second}, {c.first + 1, c.second}, {c.first, c.second - 1}};
        for (CellKey n : next) {
            if (n.first < 0 || n.second < 0 || n.first >= w || n.second >= h || came.count(n)) continue;
            if (n != to && taken.count(n)) continue;
            came[n] = c;
            open.push_back(n);
        }
    }
    return std::nullopt;
}

struct TutorialBot : BotBase {
    using BotBase::BotBase;

    bool randomInput() {
        int actions = 1 + pick(25);
        for (int i = 0; i < actions; ++i) {
            TutorialManager* tm = TutorialManager::instance;
            if (!tm) return true;
            std::vector<const TutorialBlock*> tiles;
            for (auto& h : tm->listAllBlocks)
                if (const TutorialBlock* b = h.get(); b && !b->isDestroyed()) tiles.push_back(b);
            int r = pick(10);
            if (r < 7 && !tiles.empty()) {
                tu::Vec3 p = tiles[size_t(pick(int(tiles.size())))]->gameObject()->position();
                if (!run("press " + fmt(p.x + coord(-0.3f, 0.3f)) + " " + fmt(p.y + coord(-0.3f, 0.3f))) ||
                    !run("drag " + fmt(coord(-2.8f, 2.8f)) + " " + fmt(coord(-3.8f, 3.8f)) + " " +
                         fmt(coord(0.f, 0.6f))) ||
                    !hold(pick(30)) || !run(pick(8) ? "release" : "frames 1"))
                    return false;
            } else if (r < 8) {
                if (!run("release")) return false;
            } else if (!run("frames " + std::to_string(pick(45)))) {
                return false;
            }
        }
        return run("release") && run("wait 0.2");
    }

    // Waits (at most 5 s) for every tile to come to rest.
    bool settle() {
        for (int i = 0; i < 50 && anyTileMoving(); ++i)
            if (!run("frames 6")) return false;
        return run("wait 0.6");  // the next step's set-up comes 0.5 s after an advance
    }

    // Carries the step's movable tile to its destination; false with `why` when there is no way there.
    bool playStep(std::string& why, float lastWait) {
        TutorialManager* tm = TutorialManager::instance;
        const TutorialBlock* mover = nullptr;
        std::set<CellKey> taken;
        for (auto& h : tm->listAllBlocks) {
            const TutorialBlock* b = h.get();
            if (!b || b->isDestroyed() || !b->cell) continue;
            taken.insert({b->cell->x, b->cell->y});
            if (b->canMove && !mover) mover = b;
        }
        if (!mover || !mover->cell || !mover->desCell) {
            why = "no movable tile with a destination";
            return false;
        }
        CellKey from{mover->cell->x, mover->cell->y}, to{mover->desCell->x, mover->desCell->y};
        auto path = freePath(from, to, taken, tm->boardW, tm->boardH);
        if (!path) {
            why = "no free path for the movable tile from (" + std::to_string(from.first) + "," +
                  std::to_string(from.second) + ") to (" + std::to_string(to.first) + "," + std::to_string(to.second) +
                  ")";
            return false;
        }
        if (!run("press " + fmt(cx(from.first)) + " " + fmt(cy(from.second)))) return false;
        for (size_t i = 1; i < path->size(); ++i) {
            // Each leg waits, held, for the tile to catch up with the pointer.
            float wait = i + 1 == path->size() ? lastWait : 0.3f;
            if (!run("drag " + fmt(cx((*path)[i].first)) + " " + fmt(cy((*path)[i].second)) + " 0.3") ||
                !run("wait " + fmt(wait)))
                return false;
        }
        return run("release");
    }

    // The scripted walkthrough from the current step up to step `stopAt` (the end panel when it is kSteps);
    // false with `why` when it cannot get there. Short of the end it returns as soon as the step is reached, so
    // that random input can follow within the next step's set-up.
    bool walkthrough(int stopAt, std::string& why) {
        int failures = 0;
        while (failures < 3) {
            TutorialManager* tm = TutorialManager::instance;
            if (!tm) {
                why = "the tutorial scene went away";
                return false;
            }
            if (tm->tutorialIndex >= stopAt && stopAt < TutorialManager::kSteps) return true;
            if (!settle()) return false;
            if (tm->tutorialIndex >= TutorialManager::kSteps) {
                if (!run("wait 1")) return false;
                if (tm->TutorialEndPanel && tm->TutorialEndPanel->activeInHierarchy()) return true;
                why = "every step played but no end panel";
                return false;
            }
            int before = tm->tutorialIndex;
            bool last = stopAt < TutorialManager::kSteps && before + 1 == stopAt;
            if (!playStep(why, last ? coord(0.f, 0.3f) : 0.3f)) return false;
            auto advanced = [&] {
                return TutorialManager::instance && TutorialManager::instance->tutorialIndex != before;
            };
            if (!advanced() && (!run("wait 0.5") || !advanced())) ++failures;
        }
        why = "the movable tile was carried to its destination three times and the lesson stayed at the step";
        return false;
    }
};

}  // namespace

Runner::Result runTutorialBot(Runner& r, const std::vector<std::string>& t, std::ostream& err, std::string& why) {
    long long runs = 0, seed = 0;
    std::string replay;
    std::vector<std::string> rest(t.begin() + 1, t.end());
    if (!parseBotArgs(rest, runs, seed, replay)) {
        why = "bot tutorial RUNS SEED [REPLAY]";
        return Runner::ScriptError;
    }
    TutorialBot bot(r, uint32_t(seed));
    bot.watchFrames([](std::string& v) { return checkInvariants(v); });
    bot.run("seed " + std::to_string(seed));
    long long done = 0;
    for (; done < runs && bot.violation.empty(); ++done) {
        std::string stuck;
        // The random input starts at a random step, sometimes right after that step's arrival.
        if (!bot.run("load tutorial") || !bot.walkthrough(bot.pick(TutorialManager::kSteps), stuck) ||
            !bot.randomInput())
            break;
        size_t from = bot.script.size();
        if (!bot.walkthrough(TutorialManager::kSteps, stuck)) {
            if (bot.violation.empty())
                bot.violation =
                    "tutorial unfinishable at step " +
                    std::to_string(TutorialManager::instance ? TutorialManager::instance->tutorialIndex : -1) + ": " +
                    (stuck.empty() ? "a walkthrough command failed" : stuck) + " (walkthrough from line " +
                    std::to_string(from + 1) + ")";
            break;
        }
    }
    return bot.finish(err, "bot tutorial: seed " + std::to_string(seed) + ", runs " + std::to_string(done),
                      "unfinishable",
                      "bot tutorial: ", replay.empty() ? defaultReplay(r, "bot-tutorial", seed) : replay);
}

}  // namespace sim
