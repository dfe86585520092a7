// A real round of the main scene drawn on the software renderer: the picture must agree with the game's
// state.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "desktop_test_support.h"
#include "frontends/draw/display_list.h"
#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/runner.h"
#include "platform/runtime.h"

namespace tu::desktop {
namespace {

using testing::nearestTier;
using testing::Rgb;
using testing::SoftwareTarget;

class RoundPictureTest : public testing::SdlSuite {
protected:
    void SetUp() override { rt().reset(); }
    void TearDown() override { rt().reset(); }

    void run(tu::midend::Runner& r, const std::string& script) {
        std::istringstream in(script);
        ASSERT_EQ(r.run(in), tu::midend::Runner::Ok) << err_.str();
    }

    std::ostringstream out_, err_;
};

TEST_F(RoundPictureTest, EveryRestingBlockShowsItsTierColourOnItsCell) {
    SoftwareTarget target(540, 960);
    ASSERT_TRUE(target.ok());
    draw::SceneDrawer drawer;
    tu::midend::Runner runner(out_, err_);
    // A new line of blocks rises, and the round has pairs and merges of its own; a fixed board shows every
    // kind the picture has to get right: each tier on the board at once, a coin block, a joined pair.
    run(runner,
        "pref int Tut 1\n"
        "load main\n"
        "call PopupMenu.StartPlay\n"
        "wait 1.5\n"
        "fixture clear\n"
        "fixture block 0 0 0\nfixture block 1 0 1\nfixture block 2 0 2\nfixture block 3 0 3\n"
        "fixture block 4 0 4\nfixture block 5 0 5\nfixture block 0 1 6\nfixture block 1 1 7\n"
        "fixture block 2 1 8\nfixture block 3 1 9 coin\nfixture block 4 1 10\nfixture block 5 1 11\n"
        "fixture block 0 2 12\nfixture block 1 2 13\nfixture block 2 2 14\nfixture block 3 2 15\n"
        "fixture block 4 2 16\nfixture block 5 2 17\nfixture block 0 3 18\nfixture block 1 3 19\n"
        "fixture block 2 3 30\nfixture block 3 3 2\nfixture pair 2 3\n"
        "frames 2\n");
    drawer.draw(target.canvas());
    target.grab();
    nlohmann::json s = runner.state();
    ASSERT_EQ(s["state"], "PLAYING");
    ASSERT_EQ(s["fade"], 0.0) << "the curtain is up";
    ASSERT_TRUE(s["blocks"].is_array());
    ASSERT_FALSE(s["blocks"].empty());

    const draw::View& v = drawer.view();
    for (const auto& b : s["blocks"]) {
        int id = b["id"].get<int>();
        float x = b["pos"][0].get<float>(), y = b["pos"][1].get<float>();
        int picture = id == 30 ? draw::kStarPicture : id;
        // Below the number, inside the tile's face.
        int dist = 0;
        Rgb px = target.at(v.toPixelX(x), v.toPixelY(y - 0.33f));
        EXPECT_EQ(nearestTier(px, &dist), picture) << "block " << id << " at " << b["cell"];
        EXPECT_LE(dist, 12) << "block " << id << " at " << b["cell"];
    }
    // The empty top rows show no tile.
    for (int cx = 0; cx < 6; ++cx) {
        int dist = 0;
        nearestTier(target.at(v.toPixelX(float(cx) - 2.5f), v.toPixelY(7 - 3.5f - 0.33f)), &dist);
        EXPECT_GT(dist, 12) << "empty cell (" << cx << ", 7)";
    }
}

// The tutorial's step markers frame their tiles from under them: the number of a marked tile is drawn after
// (over) its marker. Once the end panel shows, no marker is left on the board behind it.
TEST_F(RoundPictureTest, TutorialMarkersLieUnderTheNumbersAndEndWithTheLesson) {
    SoftwareTarget target(540, 960);
    ASSERT_TRUE(target.ok());
    draw::SceneDrawer drawer;
    tu::midend::Runner runner(out_, err_);
    run(runner, "load tutorial\nwait 1\n");
    draw::DisplayList list;
    list.begin(target.canvas());
    drawer.draw(list);
    const draw::View& v = drawer.view();
    // The marked tiles of step 0: the 1 at (0, 0) and the 1 at (2, 0), both showing "4".
    for (float wx : {-2.5f, -0.5f}) {
        int px = int(v.toPixelX(wx)), py = int(v.toPixelY(-3.5f));
        auto holds = [&](const draw::DisplayList::Call& k) {
            return px >= k.bounds.x0 && px < k.bounds.x1 && py >= k.bounds.y0 && py < k.bounds.y1;
        };
        int marker = -1, number = -1;
        const auto& calls = list.calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].op == draw::DisplayList::Call::StrokeRoundRect && holds(calls[i]) && marker < 0)
                marker = int(i);
            if (calls[i].op == draw::DisplayList::Call::Text && calls[i].text == "4" && holds(calls[i]))
                number = int(i);
        }
        ASSERT_GE(marker, 0) << "a marker rings the tile at x " << wx;
        ASSERT_GE(number, 0) << "the tile at x " << wx << " shows its number";
        EXPECT_LT(marker, number) << "the marker is drawn first, under the number";
    }
    Object* end = rt().find("TutorialEndPanel");
    ASSERT_NE(end, nullptr);
    end->setActive(true);
    run(runner, "frames 2\n");
    for (const char* name : {"dotImage1", "dotImage2"}) {
        Object* d = rt().find(name);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->activeInHierarchy()) << name << " is gone with the lesson";
    }
}

}  // namespace
}  // namespace tu::desktop
