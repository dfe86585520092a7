// The timeline: a bar of 12, 10 or 8 s of game time whose end raises a line once the board is at rest, the
// time power-up's restart, and the next-line button with its enable delay.
//
// One cycle per round. Every start of a cycle goes through startTimelineCycle, which stops every other cycle
// first, so at most one runs at any moment. A line step can end the round: when the lose popup clears the board
// while the losing cycle (or the next-line press) is still in its line step, no new cycle follows; the next
// round's start makes the one it needs.
#include "board/gameplay_control.h"

#include <algorithm>
#include <climits>

#include "platform/log.h"
#include "shell/game_manager.h"

namespace {
constexpr float kCycleLong = 12.f;  // while roundCount is at most 20 at the cycle's start
constexpr float kCycleMid = 10.f;   // 21..39
constexpr float kCycleShort = 8.f;  // 40 on
constexpr int32_t kMidFrom = 21;
constexpr int32_t kShortFrom = 40;
constexpr float kDelayBeforeLine = 0.3f;
constexpr int kRestPolls = 3;  // at most 0.3 s of waiting for the board to rest once the bar is empty

bool playing() { return GameManager::state == GameState::PLAYING; }
}  // namespace

tu::Routine GameplayControl::TimeLineCounter() {
    float timeLeft = kCycleLong;
    if (roundCount >= kMidFrom) timeLeft = roundCount < kShortFrom ? kCycleMid : kCycleShort;
    // A round's first cycle: the next-line control waits for the round's first line.
    if (roundCount == 0) nextReady_ = false;
    roundCount = roundCount < INT32_MAX ? roundCount + 1 : roundCount;
    while (!playing()) co_await wf01s;
    float fullLength = timeLeft;
    while (timeLeft > 0) {
        if (playing()) {
            timeLeft -= tu::rt().deltaTime();
            if (tu::Image* bar = iTimelineProgress.get()) bar->fill = std::max(0.f, timeLeft / fullLength);
            co_await tu::NextFrame{};
        } else {
            co_await wf01s;
        }
    }
    // The line waits for a round that plays and rests. A power-up or the milestone panel that takes the round
    // (MyState) before or during Delay is never overridden: the line waits for it to end, and for the board it
    // left behind to settle again. The board gets a few polls to come to rest, not more: the line must follow the
    // empty bar within a second whatever moves (a long cascade of falls), and restBoardForLine brings what still
    // moves to rest before it.
    for (;;) {
        while (blockSelected) co_await wf01s;
        bool haveMove;
        int polls = 0;
        do {
            haveMove = movingFlag();
            co_await wf01s;
        } while (haveMove && ++polls < kRestPolls);
        co_await wf01s;
        coinStart = true;
        if (blockSelected) MoveBlockSelected();
        co_await wf01s;
        if (!playing()) {
            while (!playing()) co_await wf01s;
            continue;
        }
        GameManager::state = GameState::Delay;
        restBoardForLine();
        if (enableNextButton) tu::StopCoroutine(enableNextButton);
        enableNextButton = tu::StartCoroutine(this, enableNextButton_enum());
        co_await tu::WaitSeconds{kDelayBeforeLine};
        if (GameManager::state == GameState::Delay) break;
        while (!playing()) co_await wf01s;
    }
    uint64_t clears = clearCount_;
    AddNewLine();
    if (clearCount_ != clears) co_return;  // the round ended and its board was cleared meanwhile
    startTimelineCycle();
}

void GameplayControl::startTimelineCycle() {
    if (timelineRoutine) tu::StopCoroutine(timelineRoutine);
    for (auto& h : cycles_)
        if (h.running()) tu::StopCoroutine(h);
    cycles_.erase(
        std::remove_if(cycles_.begin(), cycles_.end(), [](const tu::RoutineHandle& h) { return !h.running(); }),
        cycles_.end());
    timelineRoutine = tu::StartCoroutine(this, TimeLineCounter());
    cycles_.push_back(timelineRoutine);
}

tu::Routine GameplayControl::enableNextButton_enum() {
    nextReady_ = false;
    showNextButton();
    co_await tu::WaitSeconds{nextButtonWaitTime};
    nextReady_ = true;
    showNextButton();
}

// The control shows what a tap does: a round held by an armed power-up or the milestone panel, paused or over
// raises no line from it, so it is not interactable (and is drawn so) until the round plays again.
void GameplayControl::showNextButton() {
    tu::Button* b = nextButton.get();
    if (!b) return;
    bool canAct = nextReady_ && (playing() || GameManager::state == GameState::Delay);
    if (b->interactable != canAct) b->interactable = canAct;
}

void GameplayControl::TimerReset() {
    tu::logLine("Reset");
    startTimelineCycle();
}

// A line rises over a board at rest. The rising pass skips moving and held blocks, and takes the blocks from the
// highest drawn one down, so a block still moving, or one a merge slide has drawn below its cell, would keep the
// blocks under it from rising and push the new line's blocks into other columns, a joined pair split apart. So a
// held block is let go where it is, every motion ends on the spot (the merge pass finds an interrupted merge
// again), each block stands on its cell, and a block that was moving comes to rest on its nearest cell with its
// partners level beside it (board::restAll).
void GameplayControl::restBoardForLine() { board::restAll(*this); }

void GameplayControl::next_button_pressed() {
    // A line now only while the round runs: a held, paused or lost round must not be lost or moved under its popup.
    if (!playing() && GameManager::state != GameState::Delay) return;
    uint64_t clears = clearCount_;
    restBoardForLine();
    AddNewLine();
    if (clearCount_ == clears) startTimelineCycle();
    enableNextButton = tu::StartCoroutine(this, enableNextButton_enum());
}
