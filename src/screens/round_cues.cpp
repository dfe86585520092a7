// Round cues: the frame's look at the round (a line placed, a block at rest in the top row, a power-up taken
// from its stock, bought or armed), the sounds for them, and the first-time hints, one at a time.
#include "screens/round_cues.h"

#include <algorithm>

#include "board/block.h"
#include "board/cell.h"
#include "board/gameplay_control.h"
#include "platform/prefs.h"
#include "shell/audio_manager.h"
#include "shell/game_manager.h"

namespace {
bool inRound(GameState s) { return s == GameState::PLAYING || s == GameState::Delay || s == GameState::MyState; }
}  // namespace

void RoundCues::play(const char* sound) {
    if (AudioManager::instance) AudioManager::instance->PlaySound(sound);
}

bool RoundCues::shownBefore(HintId id) const {
    return !hints[id].key.empty() && tu::prefs().getInt(hints[id].key) != 0;
}

// Each hint's key is read once per world, at its first moment: the moments recur every frame (a power-up
// affordable, a star ready), and a store on disk should not be asked each time.
void RoundCues::offer(HintId id) {
    if (queued_[id]) return;
    queued_[id] = true;
    if (!shownBefore(id)) queue_.push_back(id);
}

void RoundCues::Update() {
    GameplayControl* gc = GameplayControl::instance;
    GameState s = GameManager::state;
    bool playing = gc && inRound(s);
    if (playing)
        watchRound(*gc);
    else if (s == GameState::MENU || s == GameState::LOSE)
        endOfRound();
    showHints(playing);
}

// A round is over: the next one starts with its own opening lines and its own stocks.
void RoundCues::endOfRound() {
    opened_ = false;
    lineDue_ = false;
    topFilled_ = false;
    stockKnown_ = false;
}

void RoundCues::watchRound(GameplayControl& gc) {
    // Every line placed schedules the round's return to play ("setPlaying", 0.1 s later), and nothing else
    // does; the round's first is its two opening lines. A line needs the bar's whole cycle or the next-line
    // control's wait, so two never fall within one such 0.1 s.
    bool lineDue = tu::rt().isInvoking(&gc, "setPlaying");
    if (lineDue && !lineDue_ && opened_) {
        play("LINE");
        offer(kRise);
    }
    if (lineDue || !gc.listAllBlocks.empty()) opened_ = true;  // the opening seen, or a round joined after it
    lineDue_ = lineDue;

    bool top = false;
    const Block* held = gc.blockSelected.get();
    for (const auto& h : gc.listAllBlocks) {
        const Block* b = h.get();
        const Cell* c = b ? b->cell.get() : nullptr;
        if (c && c->y == gc.boardH - 1 && !b->isMoving && b != held) top = true;
    }
    if (top && !topFilled_) {
        play("DANGER");
        offer(kTop);
    }
    topFilled_ = top;

    const DataSaveModule& d = GameManager::dataSave;
    Stock now{d.bombCount, d.TimeCount, d.ScessorsCount, gc.coin, gc.bomb, gc.booast};
    if (stockKnown_) {
        bool used = now.bomb < stock_.bomb || now.time < stock_.time || now.scissors < stock_.scissors ||
                    now.coin < stock_.coin || (now.bombArmed && !stock_.bombArmed) ||
                    (now.starArmed && !stock_.starArmed);
        if (used) play("POWERUP");
    }
    stock_ = now;
    stockKnown_ = true;

    if (opened_ && GameManager::state == GameState::PLAYING) {
        bool affordable = now.bomb > 0 || now.time > 0 || now.scissors > 0 ||
                          now.coin >= std::min({GameplayControl::kBombPrice, GameplayControl::kTimePrice,
                                                GameplayControl::kScessorsPrice});
        if (affordable) offer(kPowers);
        if (d.StarCount >= 1) offer(kStar);
    }
}

// One hint at a time, for hintLife seconds of play, with hintGap between two; hidden while the round is
// paused, held by a popup or over.
void RoundCues::showHints(bool inRound) {
    tu::Text* t = hintText.get();
    tu::Object* toast = t ? t->gameObject()->parent() : nullptr;
    if (!toast) return;
    if (inRound) {
        if (current_ >= 0) {
            shownFor_ += tu::rt().deltaTime();
            if (shownFor_ >= hintLife) {
                current_ = -1;
                restFor_ = 0;
            }
        } else {
            restFor_ += tu::rt().deltaTime();
        }
    }
    if (current_ < 0 && inRound && !queue_.empty() && restFor_ >= hintGap) {
        current_ = queue_.front();
        queue_.pop_front();
        shownFor_ = 0;
        const Hint& h = hints[current_];
        if (t->text != h.text) t->text = h.text;
        if (!h.key.empty()) tu::prefs().setInt(h.key, 1);
    }
    bool show = current_ >= 0 && inRound;
    if (toast->activeSelf() != show) toast->setActive(show);
}

void RoundCues::inspect(tu::Inspector& in) {
    in.object("hint", hintText ? hintText->gameObject()->parent() : nullptr);
    in.text("hintText", hintText.get());
}
