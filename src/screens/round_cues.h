// What a round says to the player beyond its own rules: a sound when a line rises, when a block first stands
// in the top row and when a power-up is used, and each first-time hint once, at the moment it first matters
// (the power-ups on offer, a line's first rise, the first block in the top row, the first star ready).
//
// The cues watch the board from outside, one frame at a time, and change nothing on it: no block, state,
// stock or timer is touched and no input is taken (the hint is drawn over the board but catches no press). A
// hint shown is remembered under its own preference key ("hintPowers", "hintRise", "hintTop", "hintStar"; 1
// once shown), never in the saved record "Data". Each key is written as its hint appears, so a replay, which
// starts from the preferences of its round's start, shows and writes the same hints at the same frames.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/runtime.h"
#include "platform/widgets.h"

class GameplayControl;

class RoundCues : public tu::Component {
public:
    TU_COMPONENT(RoundCues)

    /// A first-time hint: its preference key and its text (scene data).
    struct Hint {
        std::string key;
        std::string text;
    };
    enum HintId { kPowers, kRise, kTop, kStar, kHintCount };

    Hint hints[kHintCount];         // set in the scene
    tu::Handle<tu::Text> hintText;  // its parent object is the hint's toast
    float hintLife = 4.f;           // seconds of play a hint stays shown
    float hintGap = 0.5f;           // seconds of play between one hint and the next, so a new one is seen as new

    void Update() override;
    void inspect(tu::Inspector& in) override;

    /// Whether the hint has been shown on this installation (its key is set).
    bool shownBefore(HintId id) const;

private:
    struct Stock {
        int32_t bomb = 0, time = 0, scissors = 0, coin = 0;
        bool bombArmed = false, starArmed = false;
    };
    void watchRound(GameplayControl& gc);
    void endOfRound();
    void offer(HintId id);
    void showHints(bool inRound);
    static void play(const char* sound);

    bool lineDue_ = false;    // the frame before, a line just placed was still settling
    bool opened_ = false;     // the round's opening lines have been seen
    bool topFilled_ = false;  // a block at rest stood in the top row the frame before
    bool stockKnown_ = false;
    Stock stock_;
    std::deque<HintId> queue_;      // hints due, in the order their moments came
    bool queued_[kHintCount] = {};  // its moment has come in this world (shown, due, or known as shown before)
    int current_ = -1;              // the hint on show, or -1
    float shownFor_ = 0;            // seconds of play it has been shown
    float restFor_ = 1e9f;          // seconds of play since the last one went (none yet: long enough)
};
