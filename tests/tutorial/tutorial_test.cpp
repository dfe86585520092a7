// The tutorial scene in-process: locked tiles stay put, a tile dropped off its destination slides back with the
// hint, only the movable tile's overlap merge advances the lesson, and the end control records it durably.
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <random>

#include "board/board_fixture.h"
#include "platform/localize.h"
#include "tutorial/tutorial_manager.h"

namespace tutorial_test {

// The tutorial as a first-time player reaches it: the board tests' clean start (runtime, pool, in-memory store,
// scripted services, clock, seed; the main scene, whose services stay for the run), then "Tut" taken back out and
// the tutorial scene loaded with its first frame run. The frame and pointer helpers are the board tests' too
// (the runner's press, drag, release and wait).
class TutorialScene : public board_test::BoardScene {
protected:
    TutorialManager* tm = nullptr;

    void SetUp() override {
        BoardScene::SetUp();
        tu::prefs().deleteKey("Tut");
        tu::rt().loadSceneNow(scenes::kTutorialSceneIndex);
        frame();
        gc = nullptr;  // gone with the main scene
        tm = TutorialManager::instance;
        ASSERT_NE(tm, nullptr);
        ASSERT_EQ(tm->listAllBlocks.size(), 6u);
        tu::drainLog();
        tu::firedTriggers().clear();
    }

    static void press(tu::Vec2 p) { BoardScene::press(p.x, p.y); }
    /// Drags the held pointer to `to` over `seconds`, then holds it there `hold` seconds for the tile to catch up.
    static void drag(tu::Vec2 to, double seconds, double hold = 0.3) {
        BoardScene::drag(to.x, to.y, seconds);
        wait(hold);
    }

    static tu::Vec2 centre(int x, int y) { return {float(x) - 2.5f, float(y) - 3.5f}; }
    static tu::Vec2 at(const TutorialBlock* b) {
        tu::Vec3 p = b->gameObject()->position();
        return {p.x, p.y};
    }
    static bool sameSpot(tu::Vec2 a, tu::Vec2 b) {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
    }
    TutorialBlock* tile(size_t i) const { return i < tm->listAllBlocks.size() ? tm->listAllBlocks[i].get() : nullptr; }
    std::string toast() const { return tm->ToastText ? tm->ToastText->text : std::string(); }
    bool handShown() const { return tm->HandAnim && tm->HandAnim->gameObject()->activeSelf(); }
    using Path = std::vector<std::pair<tu::Vec2, double>>;  // the pointer's way from the press: points, seconds
    /// The moves that play the lesson, one per step (as the walkthrough scenario plays it).
    static const std::vector<Path>& walkthrough() {
        static const std::vector<Path> moves = {
            {{{-2.5f, -3.5f}, 0}, {{-2.5f, -2.5f}, 0.3}, {{-0.5f, -2.5f}, 0.5}, {{-0.5f, -3.5f}, 0.3}},
            {{{2.5f, -2.5f}, 0}, {{0.5f, -2.5f}, 0.5}, {{0.5f, -3.5f}, 0.3}},
            {{{2.5f, -3.5f}, 0}, {{2.5f, -2.5f}, 0.3}, {{-0.5f, -2.5f}, 0.6}, {{-0.5f, -3.5f}, 0.3}},
            {{{0.5f, -3.5f}, 0}, {{-0.5f, -3.5f}, 0.4}},
            {{{-0.5f, -3.5f}, 0}, {{-1.5f, -3.5f}, 0.4}},
            {{{1.5f, -3.5f}, 0}, {{-1.5f, -3.5f}, 0.6}},
        };
        return moves;
    }
    /// Plays the move of the current step and waits for the step to count as done.
    void playStep() {
        int32_t step = tm->tutorialIndex;
        ASSERT_GE(step, 0);
        ASSERT_LT(size_t(step), walkthrough().size());
        const Path& path = walkthrough()[size_t(step)];
        press(path[0].first);
        for (size_t i = 1; i < path.size(); ++i) drag(path[i].first, path[i].second);
        release();
        for (int f = 0; f < 30 && tm->tutorialIndex == step; ++f) frame();  // the placed tile comes to rest
        ASSERT_EQ(tm->tutorialIndex, step + 1) << "the scripted move of step " << step << " no longer works";
    }
    static std::vector<std::string> triggers() {
        std::vector<std::string> out;
        for (auto& [animator, name] : tu::firedTriggers()) out.push_back(name);
        tu::firedTriggers().clear();
        return out;
    }
};

// Every tile but the step's own can be pressed and dragged at, and stays where it stands.
TEST_F(TutorialScene, ALockedTileStaysPutWhenDragged) {
    struct Case {
        size_t tile;
        int x, y;
        tu::Vec2 pull;  // where the pointer drags to
    };
    const Case cases[] = {
        {1, 1, 0, {-1.5f, 1.0f}}, {2, 2, 0, {-3.0f, -3.5f}}, {3, 4, 0, {0.5f, -3.5f}},
        {4, 5, 0, {2.5f, 2.0f}},  {5, 5, 1, {0.0f, -2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tile " + std::to_string(c.tile));
        TutorialBlock* b = tile(c.tile);
        ASSERT_NE(b, nullptr);
        ASSERT_FALSE(b->canMove);
        int idBefore = b->ID();
        std::string toastBefore = toast();
        press(centre(c.x, c.y));
        EXPECT_EQ(tm->blockSelected.get(), b) << "a locked tile is still selected by its press";
        drag(c.pull, 0.5);
        EXPECT_TRUE(sameSpot(at(b), centre(c.x, c.y))) << "not carried by the drag";
        EXPECT_TRUE(handShown()) << "the hint stays while a locked tile is held";
        EXPECT_EQ(toast(), toastBefore) << "no drag text for a locked tile";
        release();
        wait(1.3);
        EXPECT_TRUE(sameSpot(at(b), centre(c.x, c.y)));
        EXPECT_EQ(b->ID(), idBefore);
        EXPECT_EQ(b->cell.get(), tm->Cells[size_t(c.x)][size_t(c.y)].get());
        EXPECT_EQ(toast(), tu::localize("Drag and Merge Same Numbers"));
        EXPECT_EQ(tm->blockSelected.get(), nullptr);
    }
    EXPECT_EQ(tm->tutorialIndex, 0);
    EXPECT_EQ(tm->listAllBlocks.size(), 6u);
    EXPECT_TRUE(tile(0)->canMove);
}

// The movable 1 dropped on top of the 4 (not its destination) cannot fall there, slides back to (0, 0) over 1 s
// and shows the hand again; the step does not advance, and the same step is then played to its end.
TEST_F(TutorialScene, ATileDroppedOffItsDestinationSlidesBackInOneSecondWithTheHint) {
    TutorialBlock* b = tile(0);
    press(centre(0, 0));
    drag(centre(0, 1), 0.3);
    EXPECT_FALSE(handShown()) << "the hand hides while the movable tile is dragged";
    EXPECT_EQ(toast(), tu::localize("Drag Off"));
    drag(centre(1, 1), 0.3);
    ASSERT_TRUE(sameSpot(at(b), centre(1, 1)));
    triggers();
    tu::drainLog();
    release();
    EXPECT_EQ(toast(), tu::localize("Drag and Merge Same Numbers"));
    wait(0.1);  // the release snap onto (1, 1); the 4 below stops the fall at once

    std::vector<std::string> log = tu::drainLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "BlockID_1  Cell_1_1"), log.end());
    EXPECT_EQ(b->cell.get(), b->preCell.get());
    EXPECT_TRUE(handShown());
    EXPECT_EQ(triggers(), std::vector<std::string>{"Tut1"});
    EXPECT_LT(tu::distance({at(b).x, at(b).y, 0}, {centre(1, 1).x, centre(1, 1).y, 0}), 0.1f) << "starts from the drop";
    wait(0.5);
    tu::Vec2 half = at(b);
    EXPECT_LT(half.x, centre(1, 1).x - 0.1f) << "under way";
    EXPECT_GT(half.x, centre(0, 0).x + 0.1f) << "not there yet";
    EXPECT_LT(half.y, centre(1, 1).y - 0.1f);
    EXPECT_GT(half.y, centre(0, 0).y + 0.1f);
    wait(0.5);
    EXPECT_TRUE(sameSpot(at(b), centre(0, 0)));
    EXPECT_EQ(tm->tutorialIndex, 0);
    EXPECT_TRUE(b->canMove);
    EXPECT_EQ(tm->Cells[1][1]->tBlock.get(), b) << "the cell it was dropped on still names it";

    // Played right this time, over the 4 and onto the other 1.
    press(centre(0, 0));
    drag(centre(0, 1), 0.3);
    drag(centre(2, 1), 0.5);
    drag(centre(2, 0), 0.3, 0);
    release();
    EXPECT_EQ(tm->tutorialIndex, 1);
    EXPECT_EQ(tile(1)->ID(), 2);
}

// An equal pair overlapping while one of them is moving merges at any distance (here 0.8, centre to centre); the
// lesson advances only when the vanishing, moving tile is the step's movable tile.
// Only the step's movable tile merges away: a locked tile held over its equal (a press marks it moving) stays,
// and so does its equal, so the lesson keeps the pair its step needs.
TEST_F(TutorialScene, OnlyTheMovableTileMergesAwayAndAdvancesTheLesson) {
    struct Case {
        size_t mover, rest;  // indices in the tile list: the 1s at (0, 0) and (2, 0)
        bool merges;
    };
    for (const Case& c : {Case{0, 2, true}, Case{2, 0, false}}) {
        SCOPED_TRACE("mover " + std::to_string(c.mover));
        reload();
        TutorialBlock* mover = tile(c.mover);
        TutorialBlock* rest = tile(c.rest);
        ASSERT_EQ(mover->ID(), rest->ID());
        ASSERT_EQ(mover->canMove, c.merges);
        tu::Vec2 restAt = at(rest);
        tu::Vec2 above{restAt.x, restAt.y + 0.8f};
        press(at(mover));
        // Put the held tile just over its equal: the movable one is then held there by the drag, the locked one
        // simply stays where it is put.
        mover->gameObject()->setPosition({above.x, above.y, 0});
        pointAt(above);
        tu::Handle<TutorialBlock> gone(mover);
        for (int i = 0; i < 5 && gone; ++i) frame();
        EXPECT_EQ(!gone, c.merges) << "merged and destroyed";
        EXPECT_EQ(rest->ID(), c.merges ? 2 : 1);
        EXPECT_EQ(tm->listAllBlocks.size(), c.merges ? 5u : 6u);
        if (c.merges) {
            EXPECT_EQ(tm->blockSelected.get(), nullptr) << "the drag ends with the merge";
        }
        EXPECT_EQ(tm->tutorialIndex, c.merges ? 1 : 0);
        EXPECT_EQ(tu::rt().isInvoking(tm, "TutorialStep"), c.merges);
        release();
        triggers();
        wait(0.6);
        if (c.merges) {
            EXPECT_EQ(triggers(), std::vector<std::string>{"Tut2"});
        }
        TutorialBlock* placed = tile(c.merges ? 4 : 5);  // the 3 at (5, 1), the tile of step 1
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->canMove, c.merges);
    }
}

// The vertical merge of the movable tile (here as it rises) ends whatever drag is under way. A locked tile held at
// that moment is let go at rest at once: no longer moving, on the cell under it and registered there, so it stands
// still and blocks the others' probes like every resting tile (it once stayed marked moving until pressed again).
TEST_F(TutorialScene, ATileHeldWhenAVerticalMergeEndsIsLetGoAtRest) {
    TutorialBlock* mover = tile(0);  // the movable 1 at (0, 0)
    TutorialBlock* lower = tile(2);  // the locked 1 at (2, 0)
    TutorialBlock* held = tile(1);   // the locked 4 at (1, 0)
    ASSERT_TRUE(mover->canMove);
    ASSERT_FALSE(held->canMove);
    mover->MoveUp();
    ASSERT_TRUE(mover->isMoving);
    press(at(held));
    ASSERT_EQ(tm->blockSelected.get(), held);
    ASSERT_TRUE(held->isMoving);
    mover->MyMerge(lower);
    EXPECT_EQ(lower->ID(), 2) << "the merge happened";
    EXPECT_EQ(tm->blockSelected.get(), nullptr);
    EXPECT_FALSE(held->isMoving);
    ASSERT_TRUE(held->cell);
    EXPECT_EQ(held->cell->tBlock.get(), held);
    EXPECT_TRUE(sameSpot(at(held), centre(1, 0)));
    release();
    frame();
    EXPECT_TRUE(sameSpot(at(held), centre(1, 0)));
    EXPECT_FALSE(held->isMoving);
}

// Random, quick and overlapping input (presses on any tile or anywhere, drags, holds, releases, taps during the
// slides and in the 0.5 s between a finished step and the next one) never makes the lesson unfinishable: after
// each burst the scripted walkthrough, from whatever step the input reached, still plays its next move.
TEST_F(TutorialScene, RandomInputLeavesTheLessonFinishable) {
    std::vector<uint32_t> seeds(150);
    std::iota(seeds.begin(), seeds.end(), 1u);
    seeds.push_back(814);  // the movable 1 snapped onto its partner while the partner was held
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        reload();
        std::mt19937 rng(seed);
        auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
        auto point = [&] { return tu::Vec2{float(uniform(-3.0, 3.0)), float(uniform(-4.0, 0.0))}; };
        auto burst = [&](int gestures) {
            for (int g = 0; g < gestures; ++g) {
                tu::Vec2 start = point();
                if (!tm->listAllBlocks.empty() && uniform(0, 1) < 0.7) {
                    size_t i =
                        std::min(size_t(uniform(0, double(tm->listAllBlocks.size()))), tm->listAllBlocks.size() - 1);
                    if (TutorialBlock* b = tile(i)) start = at(b);
                }
                press(start);
                for (int leg = int(uniform(0, 3)); leg > 0; --leg)
                    BoardScene::drag(point().x, point().y, uniform(0.02, 0.6));
                wait(uniform(0, 0.4));
                release();
                wait(uniform(0, 0.5));
            }
        };
        burst(int(uniform(2, 8)));
        for (int moves = 0; moves < TutorialManager::kSteps + 1; ++moves) {
            wait(2.5);  // slides back and the next step's set-up are over
            if (tm->tutorialIndex >= TutorialManager::kSteps) break;
            playStep();
            if (HasFatalFailure()) return;
            burst(int(uniform(1, 5)));  // at once: racing the step's end and the next set-up
        }
        wait(2.5);
        EXPECT_EQ(tm->tutorialIndex, TutorialManager::kSteps);
        EXPECT_TRUE(tm->TutorialEndPanel->activeSelf());
    }
}

// In every step the tile to drag and the place it must go carry marks that cannot be taken for each other (a
// different picture, colour and size), each where it belongs: the first on the movable tile, the second on its
// destination, also where that is another tile (steps 0 and 2 to 5) and not an empty cell.
TEST_F(TutorialScene, TheTileToDragAndItsDestinationCarryDifferentMarks) {
    auto look = [](const tu::Handle<tu::Object>& o) {
        tu::Image* img = o ? o->get<tu::Image>() : nullptr;
        EXPECT_NE(img, nullptr);
        return img;
    };
    for (int32_t step = 0; step < TutorialManager::kSteps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(tm->tutorialIndex, step);
        TutorialBlock* mover = nullptr;
        for (auto& h : tm->listAllBlocks)
            if (h && h->canMove) mover = h.get();
        ASSERT_NE(mover, nullptr);
        ASSERT_NE(mover->desCell.get(), nullptr);
        ASSERT_TRUE(tm->dotImage1->activeInHierarchy());
        ASSERT_TRUE(tm->dotImage2->activeInHierarchy());
        tu::Vec3 from = tm->dotImage1->position(), to = tm->dotImage2->position();
        EXPECT_TRUE(sameSpot({from.x, from.y}, at(mover))) << "the tile's mark is on the tile to drag";
        tu::Vec3 dest = mover->desCell->gameObject()->position();
        EXPECT_TRUE(sameSpot({to.x, to.y}, {dest.x, dest.y})) << "the other mark is on its destination";
        tu::Image* tileMark = look(tm->dotImage1);
        tu::Image* destMark = look(tm->dotImage2);
        ASSERT_TRUE(tileMark && destMark);
        EXPECT_NE(tileMark->sprite, destMark->sprite);
        EXPECT_FALSE(tileMark->color.r == destMark->color.r && tileMark->color.g == destMark->color.g &&
                     tileMark->color.b == destMark->color.b);
        EXPECT_GT(tm->dotImage2->width, tm->dotImage1->width) << "the destination's mark stands out past a tile";
        playStep();
        if (HasFatalFailure()) return;
        wait(1.0);  // the next step's set-up
    }
}

// The end control writes "Tut" = 1 to disk at once (a second store on the file sees it before anything else
// flushes) and the main scene takes the tutorial's place.
TEST_F(TutorialScene, StartGameRecordsTheTutorialDurablyAndLoadsTheMainScene) {
    namespace fs = std::filesystem;
    fs::path path = fs::temp_directory_path() / ("tutorial_test_" + std::to_string(::getpid()) + ".db");
    fs::remove(path);
    tu::setPrefs(std::make_unique<tu::SqlitePrefStore>(path.string()));
    TutorialManager::afterTut = false;
    tm->StartGame();
    {
        tu::SqlitePrefStore onDisk(path.string());
        EXPECT_EQ(onDisk.getInt("Tut", -1), 1);
    }
    EXPECT_TRUE(TutorialManager::afterTut);
    frame();
    EXPECT_EQ(tu::rt().sceneName(), scenes::kMainSceneName);
    EXPECT_EQ(TutorialManager::instance, nullptr);
    tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    fs::remove(path);
}

}  // namespace tutorial_test
