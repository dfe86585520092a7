// The board panel's "watch" controls: a click on one runs its own line's action and nothing else; a click on
// the rest of the panel still closes it.
#include <gtest/gtest.h>

#include <vector>

#include "desktop_test_support.h"
#include "frontends/draw/scene_drawer.h"
#include "platform/runtime.h"

namespace tu::draw {
namespace {

constexpr int kW = 360, kH = 640;

class BoardWatchTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override {
        rt().reset();
        ASSERT_TRUE(target_.ok());
    }
    void TearDown() override { rt().reset(); }

    desktop::testing::SoftwareTarget target_{kW, kH};
    SceneDrawer drawer_;
    PointerRouter router_;
};

TEST_F(BoardWatchTest, AWatchControlRunsItsOwnLineAndTheRestOfThePanelCloses) {
    std::vector<int> watched;
    int closed = 0;
    Overlay o;
    o.board = true;
    o.boardLines = {"ALL TIME", "1.  120   Ann", "2.  90   Bob"};
    o.boardWatch = {nullptr, [&] { watched.push_back(1); }, [&] { watched.push_back(2); }};
    o.closeBoard = [&] { ++closed; };
    drawer_.draw(target_.canvas(), &o);

    // The watch controls, found by scanning the panel's right half: one band per watchable line.
    std::vector<std::pair<float, int>> found;  // pixel row, line
    for (float y = 0; y < kH; y += 1) {
        Hit h = drawer_.pick(kW * 0.8f, y);
        if (h.kind == HitKind::BoardWatch && (found.empty() || found.back().second != h.line)) found.push_back({y, h.line});
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].second, 1);
    EXPECT_EQ(found[1].second, 2);

    float y2 = found[1].first + 2;
    router_.down(drawer_, kW * 0.8f, y2);
    router_.up(drawer_, kW * 0.8f, y2);
    EXPECT_EQ(watched, std::vector<int>{2});
    EXPECT_EQ(closed, 0) << "watching does not close the board";

    // Pressed on one line's control and released on the other's: neither runs.
    router_.down(drawer_, kW * 0.8f, found[0].first + 2);
    router_.up(drawer_, kW * 0.8f, y2);
    EXPECT_EQ(watched, std::vector<int>{2});

    router_.down(drawer_, 10, 10);
    router_.up(drawer_, 10, 10);
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace tu::draw
