// The tutorial scene "scn_gametutorials" (index 1): its own audio manager and fade cover, the board at the world
// origin with the tutorial controller and the tile template, the dots, the hand, the toast and the end panel.
//
// Layout in world units (screen x -3.6..3.6, y -6.4..6.4): the board spans x -3..3, y -4..4; the toast stands
// above it (y 5); the end panel covers the screen once the lesson is over. Layers among the roots: board 0 (with
// the dots under its tiles), hand 4 over the tiles, toast 60, end panel 70, fade cover 1000.
#include <cstdint>
#include <iterator>
#include <vector>

#include "board/board_templates.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "screens/ui_build.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "tutorial/tutorial_manager.h"

namespace scenes {

namespace {

// --- scene data of the lesson ------------------------------------------------------------------------------
// Per step, the index in the live tile list of the tile to move (the list shrinks as tiles merge away) and the
// index (x * 8 + y) of its destination cell: 1+1 over the 4, the 3 placed into the empty (3, 0), then 2+2, 3+3,
// 4+4 and 5+5, each onto the tile already standing there.
constexpr int32_t kTutorialCellList[] = {0, 4, 3, 3, 1, 1};
constexpr int32_t kTutorialdestCellList[] = {16, 24, 16, 16, 8, 8};
// Step 0 is the scripted board's own: the 1 at (0, 0) goes onto the 1 at (2, 0).
constexpr tu::Vec3 kStep0From{-2.5f, -3.5f, 0};
constexpr tu::Vec3 kStep0To{-0.5f, -3.5f, 0};
const char* const kStep0Text = "Drag and Merge\nthe same numbers";

// Drawing layers among the roots, and sizes and places in world units.
constexpr int kBoardLayer = 0, kDotLayer = 1, kHandLayer = 4, kToastLayer = 60, kEndPanelLayer = 70, kFadeLayer = 1000;
constexpr float kBoardW = 6.2f, kBoardH = 8.2f, kDotSize = 1.12f, kTargetSize = 1.5f, kHandSize = 0.9f, kToastY = 5.0f;

constexpr tu::Color kBoardColor{0.10f, 0.11f, 0.18f, 1};
constexpr tu::Color kDotColor{1, 1, 1, 0.85f};
constexpr tu::Color kTargetColor{1.0f, 0.8f, 0.25f, 0.95f};  // the destination: gold, where the tile's ring is white
constexpr tu::Color kToastColor{0.05f, 0.06f, 0.1f, 0.88f};

// The tile template is made once per run and kept, like the board's (the pool is keyed by it).
tu::Object* tileTemplate() {
    static tu::Handle<tu::Object> cached;
    if (!cached) cached = board::makeBlockTemplate<TutorialBlock>("TutorialBlock");
    return cached.get();
}

tu::Image* picture(tu::Object* o, tu::Color color, tu::ImageShape shape, int sprite = -1) {
    auto* img = o->add<tu::Image>();
    img->color = color;
    img->shape = shape;
    img->sprite = sprite;
    return img;
}

// The step markers, on the board in the tiles' own layer and made before them, so each is drawn under its tile
// and shows as a halo around it, never over the number. The tile to drag gets a white ring a little wider than
// a tile; where it must go gets a gold double ring, wider still, so that in a step from one tile onto another
// the two never look alike.
tu::Object* marker(const char* name, tu::Object* board, tu::Vec3 at, const char* sprite, tu::Color color, float size) {
    tu::Object* o = uiObject(name, board, at.x, at.y, size, size, kDotLayer);
    picture(o, color, tu::ImageShape::Icon, tu::registerSprite(sprite));
    return o;
}

// The markers go with the lesson: once the end panel shows, none is left on the board behind it.
class MarkersEndWithTheLesson : public tu::Component {
public:
    TU_COMPONENT(MarkersEndWithTheLesson)
    tu::Handle<TutorialManager> tm;
    void Update() override {
        TutorialManager* t = tm.get();
        tu::Object* end = t ? t->TutorialEndPanel.get() : nullptr;
        if (!end || !end->activeInHierarchy()) return;
        for (tu::Object* d : {t->dotImage1.get(), t->dotImage2.get()})
            if (d && d->activeSelf()) d->setActive(false);
    }
};

void buildGuides(TutorialManager* tm, tu::Object* board) {
    tm->dotImage1 = marker("dotImage1", board, kStep0From, "dot", kDotColor, kDotSize);
    tm->dotImage2 = marker("dotImage2", board, kStep0To, "target", kTargetColor, kTargetSize);
    tm->gameObject()->add<MarkersEndWithTheLesson>()->tm = tm;
    tu::Object* hand = uiObject("Hand", nullptr, kStep0From.x, kStep0From.y, kHandSize, kHandSize, kHandLayer);
    picture(hand, {1, 1, 1, 1}, tu::ImageShape::Icon, tu::registerSprite("hand"));
    tm->HandAnim = hand->add<tu::Animator>();

    // No timer on this toast: it carries the instruction for the whole lesson.
    tu::Object* toast = uiObject("Toast", nullptr, 0, kToastY, 6.4f, 1.1f, kToastLayer);
    picture(toast, kToastColor, tu::ImageShape::Round);
    tm->ToastText = ui::label("ToastText", toast, 0, kToastY, 6.2f, 1.0f, kStep0Text, 0.36f);
}

void buildEndPanel(TutorialManager* tm) {
    tu::Object* root = uiObject("TutorialEndPanel", nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, kEndPanelLayer);
    ui::backdrop(root, 0);
    tu::Object* box = ui::panel("Panel", root, 0, 0.3f, 6.2f, 5.0f, ui::kPanel, tu::ImageShape::Round, 1);
    ui::label("Title", box, 0, 1.7f, 5.6f, 0.8f, "WELL DONE!", 0.6f, ui::kPrimary);
    ui::label("Caption", box, 0, 0.6f, 5.6f, 0.9f, "Merge equal numbers\nto reach the top tier", 0.32f, ui::kTextDim);
    ui::button("PlayButton", box, 0, -1.1f, 3.6f, 1.0f, "PLAY", ui::kPrimary, "TutorialManager.StartGame",
               [h = tu::Handle<TutorialManager>(tm)] {
                   if (TutorialManager* t = h.get()) t->StartGame();
               });
    root->setActive(false);
    tm->TutorialEndPanel = root;
}

}  // namespace

void buildTutorialScene() {
    scenes::buildAudioManager();
    tu::Object* boardObj = uiObject("board", nullptr, 0, 0, kBoardW, kBoardH, kBoardLayer);
    picture(boardObj, kBoardColor, tu::ImageShape::Round);

    auto* tm = tu::rt().createObject("TutorialManager")->add<TutorialManager>();
    tm->tutorialBlockTemplate = tileTemplate();
    tm->prefapsDatabase = board::standardTemplates();
    tm->blockSpritesDatabase = BlockSpritesDatabase::standard();
    tm->board = boardObj;
    tm->TutorialCellList.assign(std::begin(kTutorialCellList), std::end(kTutorialCellList));
    tm->TutorialdestCellList.assign(std::begin(kTutorialdestCellList), std::end(kTutorialdestCellList));
    buildGuides(tm, boardObj);
    buildEndPanel(tm);
    scenes::buildFadeCover(kFadeLayer);
}

}  // namespace scenes
