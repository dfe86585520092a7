// The round's cues in the main scene: the first-time hints' texts and keys, and the hint's toast over the
// board.
//
// The toast stands over the upper middle of the board (y 0.1..1.7), under the game's own toast (y 2.6) and
// clear of the HUD and the power-up row; it catches no press, so the blocks under it stay in play. Layer 60,
// with the toast.
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "screens/round_cues.h"

namespace scenes {

namespace {

// Scene data: what each hint says, in a few words, and the key that remembers it was shown.
// Lines short enough to stand at the toast's size on the narrowest phone.
const RoundCues::Hint kHints[RoundCues::kHintCount] = {
    {"hintPowers", "BOMB clears three rows\nTIME refills the bar\nSCISSORS cut joined pairs apart"},
    {"hintRise", "Each time the bar runs out,\na new line of numbers rises"},
    {"hintTop", "A block in the top row when\na line comes ends the round"},
    {"hintStar", "STAR ready: tap it, then a block\nto clear its row and column"},
};
constexpr float kHintLife = 4.f;  // seconds of play each hint stays
constexpr float kHintY = 0.9f;
constexpr int kHintLayer = 60;
constexpr tu::Color kHintBack{0.05f, 0.06f, 0.1f, 0.82f};
constexpr tu::Color kHintInk{1, 0.9f, 0.55f, 1};

}  // namespace

void buildRoundCues(MainSceneParts&) {
    tu::Object* toast = uiObject("HintToast", nullptr, 0, kHintY, 6.4f, 1.6f, kHintLayer);
    auto* back = toast->add<tu::Image>();
    back->color = kHintBack;
    back->shape = tu::ImageShape::Round;
    tu::Object* line = uiObject("HintText", toast, 0, kHintY, 6.2f, 1.5f, 1);
    auto* text = line->add<tu::Text>();
    text->size = 0.3f;
    text->color = kHintInk;
    toast->setActive(false);

    auto* cues = tu::rt().createObject("RoundCues")->add<RoundCues>();
    for (int i = 0; i < RoundCues::kHintCount; ++i) cues->hints[i] = kHints[i];
    cues->hintText = text;
    cues->hintLife = kHintLife;
}

}  // namespace scenes
