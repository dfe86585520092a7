// Every screen of the game on the phones and desktop windows it is played on: each control a finger or a
// pointer can reach takes presses over at least 44 CSS pixels each way, no two controls share a pixel (a miss
// must not reach a neighbour), and every text is drawn at 12 CSS pixels or more.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "frontends/draw/display_list.h"
#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/kept_rounds.h"
#include "frontends/midend/runner.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::draw {
namespace {

constexpr float kMinTargetCss = 44, kMinTextCss = 12;

// A screen size in CSS pixels and its device pixel ratio: the output is drawn at width × ratio pixels.
struct Profile {
    const char* name;
    int width, height;
    float ratio;
};
constexpr Profile kProfiles[] = {
    {"phone 390x844 @3", 390, 844, 3},  {"small phone 360x640 @2", 360, 640, 2},       {"desktop 540x960", 540, 960, 1},
    {"desktop 1280x720", 1280, 720, 1}, {"desktop 1080x1920 at 192 dpi", 540, 960, 2},
};

// A screen of the game: the runner script that leads to it, and the front end's overlay over it.
struct Screen {
    const char* name;
    const char* script;
    std::function<void(Overlay&)> overlay;
};

// Each script ends on an expectation of the screen it leads to (a failed one fails the run).
const char* const kMenu = "pref int Tut 1\nload main\nwait 1.5\nexpect state MENU\n";
const char* const kRound =
    "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.StartPlay\nwait 1.5\nexpect state PLAYING\n";
// A column of blocks up to the top row, no two alike side by side: the round is lost when the bar runs out.
#define TU_FULL_COLUMN                                                                                    \
    "fixture clear\nfixture block 0 0 0\nfixture block 0 1 1\nfixture block 0 2 0\nfixture block 0 3 1\n" \
    "fixture block 0 4 0\nfixture block 0 5 1\nfixture block 0 6 0\nfixture block 0 7 1\nwait 14\n"
const char* const kLost =
    "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.StartPlay\nwait 1.5\n" TU_FULL_COLUMN "expect state LOSE\n";

void noOverlay(Overlay&) {}

void board(Overlay& o, size_t lines, bool watchable) {
    o.board = true;
    for (size_t i = 0; i < lines; ++i) {
        o.boardLines.push_back(std::to_string(i + 1) + ".  " + std::to_string(1000 - i * 10) + "   Player " +
                               std::to_string(i + 1));
        // As on the shared board: a heading, then each board's entries with their "watch" controls.
        bool entry = watchable && ((i >= 2 && i < 7) || (i >= 9 && i < 14));
        o.boardWatch.push_back(entry ? std::function<void()>([] {}) : nullptr);
    }
    o.closeBoard = [] {};
}

void keptRounds(Overlay& o) {
    o.actionsAtTop = false;
    o.actions.push_back({"watch best round", [] {}});
    o.actions.push_back({"watch last round", [] {}});
}

const Screen kScreens[] = {
    {"menu", kMenu, noOverlay},
    {"menu with kept rounds and the banner", kMenu,
     [](Overlay& o) {
         keptRounds(o);
         o.banner = true;
     }},
    {"settings",
     "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.SettingOpen\nwait 1\nexpect "
     "objects.PopupMenu.SettingPanel true\n",
     noOverlay},
    {"wheel",
     "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.WheelClick\nwait 1\nexpect "
     "objects.PopupMenu.WheelPanel true\n",
     noOverlay},
    {"wheel won",
     "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.WheelClick\nwait 1\ncall Spinner.StartSpin\nwait "
     "9\n"
     "expect objects.MyDailyReward.WonPanel true\n",
     noOverlay},
    {"wheel waiting",
     "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.WheelClick\nwait 1\ncall Spinner.StartSpin\nwait "
     "9\n"
     "call @MyDailyReward.WonOk\nwait 0.5\nexpect objects.MyDailyReward.WonPanel false\n"
     "expect objects.MyDailyReward.BuySpinObject true\n",
     noOverlay},
    {"round", kRound, noOverlay},
    {"round with a star and the banner",
     "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.StartPlay\nwait 1.5\n"
     "set saved.StarCount 2\nset saved.bombCount 0\nset saved.TimeCount 0\n"
     "set saved.ScessorsCount 0\nwait 0.2\n",
     [](Overlay& o) { o.banner = true; }},
    {"pause",
     "pref int Tut 1\nload main\nwait 1.5\ncall PopupMenu.StartPlay\nwait 1.5\ncall "
     "GameplayControl.Pause\nwait 1\n"
     "expect state PAUSING\n",
     noOverlay},
    {"lose", kLost, noOverlay},
    {"lose with kept rounds", kLost,
     [](Overlay& o) {
         keptRounds(o);
         o.actionsAtTop = true;
     }},
    {"continue",
     "pref int Tut 1\nload main\nwait 1.5\nads rewarded ready\ncall PopupMenu.StartPlay\nwait "
     "1.5\n" TU_FULL_COLUMN "expect state CONTINUE\n",
     noOverlay},
    {"tutorial", "load tutorial\nwait 3\nexpect scene scn_gametutorials\n", noOverlay},
    {"local board", kMenu, [](Overlay& o) { board(o, 10, false); }},
    {"shared board with watch controls", kMenu, [](Overlay& o) { board(o, 17, true); }},
    {"replay", kRound,
     [](Overlay& o) {
         o.replay = true;
         o.replaySpeed = 2;
         for (const char* l : {"pause", "1\u00d7", "2\u00d7", "4\u00d7", "back to the menu"})
             o.actions.push_back({l, [] {}, std::string(l) == "2\u00d7"});
     }},
    {"replay paused", kLost,
     [](Overlay& o) {
         o.replay = true;
         o.replaySpeed = 0;
         for (const char* l : {"play", "1\u00d7", "2\u00d7", "4\u00d7", "back to the menu"})
             o.actions.push_back({l, [] {}});
     }},
    {"ad card", kRound,
     [](Overlay& o) {
         o.card = true;
         o.closable = true;
         o.cardTitle = "Rewarded video";
         o.cardText = "Watch it to the end for the reward";
         o.cardStatus = "Reward earned: close to collect it";
     }},
    {"reminder", kMenu,
     [](Overlay& o) {
         o.noticeTitle = "Your blocks miss you";
         o.noticeText = "Come back and beat your best";
     }},
};

class LayoutSizesTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override { rt().reset(); }
    void TearDown() override { rt().reset(); }
};

bool reachable(const SceneDrawer::Target& t) {
    switch (t.kind) {
        case HitKind::Control: {
            const Button* b = t.button.get();
            const Toggle* g = t.toggle.get();
            return (b && b->isActiveAndEnabled()) || (g && g->isActiveAndEnabled());
        }
        case HitKind::AdClose:
        case HitKind::BoardWatch:
        case HitKind::Action:
            return true;
        default:
            return false;
    }
}

std::string describe(const SceneDrawer::Target& t, float ratio) {
    std::string name = t.kind == HitKind::Control      ? (t.button.get()   ? t.button->gameObject()->name
                                                          : t.toggle.get() ? t.toggle->gameObject()->name
                                                                           : std::string("?"))
                       : t.kind == HitKind::Action     ? "action " + std::to_string(t.index)
                       : t.kind == HitKind::BoardWatch ? "watch " + std::to_string(t.index)
                                                       : std::string("close");
    auto css = [ratio](float v) { return std::to_string(int(v / ratio + 0.5f)); };
    return name + " [" + css(t.x0) + "," + css(t.y0) + " " + css(t.x1 - t.x0) + "x" + css(t.y1 - t.y0) + "]";
}

TEST_F(LayoutSizesTest, EveryControlTakesAFingerAndEveryTextReads) {
    std::vector<std::string> faults;
    for (const Screen& screen : kScreens) {
        rt().reset();
        std::ostringstream out, err;
        tu::midend::Runner runner(out, err);
        std::istringstream script(screen.script);
        ASSERT_EQ(runner.run(script), tu::midend::Runner::Ok) << screen.name << ": " << err.str();
        runner.state();
        for (const Profile& p : kProfiles) {
            int w = int(float(p.width) * p.ratio), h = int(float(p.height) * p.ratio);
            desktop::testing::SoftwareTarget measure(64, 64);
            ASSERT_TRUE(measure.ok());
            // The list's size is the output's; text is measured through the software canvas.
            struct Sized : Canvas {
                Canvas& inner;
                int w, h;
                Sized(Canvas& c, int w, int h) : inner(c), w(w), h(h) {}
                void size(int& ow, int& oh) const override { ow = w, oh = h; }
                void clear(Color) override {}
                void fillRect(float, float, float, float, Color) override {}
                void fillRoundRect(float, float, float, float, float, Color) override {}
                void strokeRoundRect(float, float, float, float, float, float, Color) override {}
                void fillCircle(float, float, float, Color) override {}
                void line(float, float, float, float, float, Color) override {}
                void text(const std::string&, float, float, float, Color, Align, bool) override {}
                float textWidth(const std::string& s, float px, bool bold) override {
                    return inner.textWidth(s, px, bold);
                }
                void pushClip(float, float, float, float) override {}
                void popClip() override {}
                void fillPolygon(const std::vector<Vec2>&, Color) override {}
            } sized(measure.canvas(), w, h);
            DisplayList list;
            list.begin(sized);
            SceneDrawer drawer;
            drawer.setPixelRatio(p.ratio);
            Overlay o;
            screen.overlay(o);
            drawer.draw(list, &o);
            std::string where = std::string(screen.name) + " on the " + p.name + ": ";

            std::vector<const SceneDrawer::Target*> live;
            for (const SceneDrawer::Target& t : drawer.targets()) {
                if (!reachable(t)) continue;
                // What a press on its centre reaches: a control hidden under a panel or a card is not live.
                Hit at = drawer.pick((t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2);
                bool same = at.kind == t.kind && at.index == t.index && at.button.get() == t.button.get() &&
                            at.toggle.get() == t.toggle.get();
                if (!same) continue;
                live.push_back(&t);
                if (t.x1 - t.x0 < kMinTargetCss * p.ratio - 0.5f || t.y1 - t.y0 < kMinTargetCss * p.ratio - 0.5f)
                    faults.push_back(where + "small control " + describe(t, p.ratio));
            }
            for (size_t i = 0; i < live.size(); ++i)
                for (size_t j = i + 1; j < live.size(); ++j) {
                    const SceneDrawer::Target &a = *live[i], &b = *live[j];
                    float ox = std::min(a.x1, b.x1) - std::max(a.x0, b.x0),
                          oy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                    if (ox > 0.5f && oy > 0.5f)
                        faults.push_back(where + "controls overlap: " + describe(a, p.ratio) + " and " +
                                         describe(b, p.ratio));
                }
            // The banner's strip along the bottom of the view hides no control and no text of the game (the
            // price badges, the star caption).
            if (o.banner && !o.replay) {
                const View& v = drawer.view();
                float top = v.top() + v.viewHeight() - 0.9f * v.scale;
                for (const SceneDrawer::Target* t : live)
                    if (t->y1 > top + 0.5f)
                        faults.push_back(where + describe(*t, p.ratio) + " reaches under the banner");
                for (const DisplayList::Call& c : list.calls())
                    if (c.op == DisplayList::Call::Text && c.text != "AD" && c.text != "Advertisement" &&
                        c.f[1] + c.f[2] * 0.5f > top)
                        faults.push_back(where + "the banner hides the text \"" + c.text + "\"");
            }
            // The front end's row of pills hides no text of the game (BEST, a caption) under it.
            for (const SceneDrawer::Target* t : live) {
                if (t->kind != HitKind::Action) continue;
                for (const DisplayList::Call& c : list.calls()) {
                    if (c.op != DisplayList::Call::Text || c.text == o.actions[size_t(t->index)].label) continue;
                    bool label = false;
                    for (const Overlay::Action& a : o.actions) label = label || a.label == c.text;
                    // The text's ink: its line's middle half a size up and down, its measured width.
                    float x0 = float(c.bounds.x0) + c.f[2] * 0.5f, x1 = float(c.bounds.x1) - c.f[2] * 0.5f;
                    float y0 = c.f[1] - c.f[2] * 0.5f, y1 = c.f[1] + c.f[2] * 0.5f;
                    if (!label && x0 < t->x1 && t->x0 < x1 && y0 < t->y1 && t->y0 < y1)
                        faults.push_back(where + describe(*t, p.ratio) + " covers the text \"" + c.text + "\"");
                }
            }
            for (const DisplayList::Call& c : list.calls())
                if (c.op == DisplayList::Call::Text && c.f[2] < kMinTextCss * p.ratio - 0.01f)
                    faults.push_back(where + "small text \"" + c.text + "\" at " + std::to_string(c.f[2] / p.ratio) +
                                     " px");
        }
    }
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

}  // namespace
}  // namespace tu::draw
