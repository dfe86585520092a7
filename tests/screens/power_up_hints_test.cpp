// The game screen's words for the power-ups: what the armed star's hint and the star control's caption say the
// star does, beside what it does to the board; and the armed hint readable, with no control or badge on it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "board/gameplay_control.h"
#include "scene_fixture.h"
#include "screens/popup_menu.h"

namespace {

using testing_scene::MainScene;

class PowerUpHints : public MainScene {
protected:
    GameplayControl* gc = nullptr;
    void SetUp() override {
        GameSceneTest::SetUp();
        wait(1.0);
        PopupMenu::instance->StartPlay();
        wait(0.5);
        gc = GameplayControl::instance;
        ASSERT_NE(gc, nullptr);
        ASSERT_EQ(GameManager::state, GameState::PLAYING);
    }
    static std::string shownText(const char* object) {
        tu::Object* o = tu::rt().find(object);
        if (!o || !o->activeInHierarchy()) return {};
        tu::Text* t = o->get<tu::Text>();
        std::string s = t ? t->text : std::string();
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static bool says(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }
    static tu::Vec2 cellCentre(int x, int y) { return {float(x) - 2.5f, float(y) - 3.5f}; }
};

// The star fired at a block empties the block's row and column and nothing else; its words say so.
TEST_F(PowerUpHints, TheStarsWordsSayItClearsThePressedBlocksRowAndColumn) {
    gc->fixtureClear();
    // Distinct tiers, so nothing merges: row 0 and column 2 through the target at (2, 0), and one block apart.
    struct Place {
        int x, y, id;
    } places[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {5, 0, 5}, {2, 1, 6}, {2, 2, 7}, {4, 1, 8}};
    for (const Place& p : places) ASSERT_TRUE(gc->fixtureBlock(p.x, p.y, p.id, false));
    frame();
    for (int merge = 0; merge < 5; ++merge) gc->FilledImage();  // five star merges: one star ready
    frame();
    std::string caption = shownText("StarCaption");
    ASSERT_TRUE(says(caption, "1 star")) << "the caption counts the ready star: " << caption;
    gc->StarClick();
    ASSERT_EQ(GameManager::state, GameState::MyState);
    frame();
    std::string hint = shownText("ArmedHint");
    ASSERT_FALSE(hint.empty()) << "a hint shows while the star waits for its block";
    tu::Vec2 target = cellCentre(2, 0);
    press(target.x, target.y);
    release();
    ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::PLAYING; }, 5.0));
    wait(0.5);
    ASSERT_EQ(gc->listAllBlocks.size(), 1u) << "only the block off the row and column is left";
    EXPECT_EQ(gc->listAllBlocks[0]->ID(), 8);

    for (const std::string& words : {hint, caption}) {
        SCOPED_TRACE(words);
        EXPECT_TRUE(says(words, "row") && says(words, "column"));
        EXPECT_FALSE(says(words, "number"));
    }
}

// While a power-up waits for its block, its hint is on screen with no control and no badge over its line.
TEST_F(PowerUpHints, NoControlOrBadgeStandsOnTheArmedHint) {
    struct Case {
        const char* what;
        std::function<void()> arm;
    } cases[] = {
        {"bomb", [this] { gc->BombCountDecrease(); }},
        {"star",
         [this] {
             for (int merge = 0; merge < 5; ++merge) gc->FilledImage();
             gc->StarClick();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gc->fixtureBlock(0, 0, 3, false);  // a block to aim at (the last case's may have cleared the cell)
        c.arm();
        ASSERT_EQ(GameManager::state, GameState::MyState);
        frame();
        tu::Object* hint = tu::rt().find("ArmedHint");
        ASSERT_TRUE(hint && hint->activeInHierarchy());
        tu::Vec3 h = hint->position();
        auto overlaps = [&](const tu::Object* o) {
            tu::Vec3 p = o->position();
            return std::fabs(p.x - h.x) * 2 < o->width + hint->width &&
                   std::fabs(p.y - h.y) * 2 < o->height + hint->height;
        };
        std::vector<std::string> over;
        std::function<void(tu::Object*)> walk = [&](tu::Object* o) {
            if (!o->activeInHierarchy() || o == hint) return;
            const std::string& n = o->name;
            bool badge = n.size() > 5 && n.compare(n.size() - 5, 5, "Badge") == 0;
            if ((badge || o->get<tu::Button>()) && overlaps(o)) over.push_back(n);
            for (size_t i = 0; i < o->childCount(); ++i) walk(o->child(i));
        };
        tu::Object* window = tu::rt().find("WindowGame");
        ASSERT_NE(window, nullptr);
        walk(window);
        std::string names;
        for (const std::string& n : over) names += " " + n;
        EXPECT_TRUE(over.empty()) << "on the hint:" << names;
        // Fire it at a block so the next case arms from a playing round.
        tu::Vec2 target = cellCentre(0, 0);
        press(target.x, target.y);
        release();
        ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::PLAYING; }, 5.0));
        wait(0.3);
    }
}

}  // namespace
