// What Back does on every screen, for every front end: one ordered table of what is open and what closes it.
//
// A phone's Back, the browser's back and the desktop's Escape all mean "close what is open, else pause the
// round". The front ends differ only in how a press reaches the game (a queued press handed out before a frame
// on the web, the key itself on the desktop) and in two places where the platform really differs: a phone's Back
// closes an advertisement card once its close control is live while the desktop's Escape never does (only the
// card's own control closes it there), and on the menu with nothing open the web page lets Back leave the page
// while the desktop stays (Escape never quits the game). Everything else is one row of kBackTable for both.
//
// While a replay is watched Back belongs to the replay, before anything else: it leaves a round watched inside the
// game (a kept round, a board entry, a file the page read) for the menu, and closes the game where the replay is
// what the game was opened for (the desktop's replay file); a page cannot close itself, so there it leaves too.
#pragma once

namespace tu {
class LocalAds;
class LocalGameServices;
class ServerGameServices;
}  // namespace tu

namespace tu::midend {

enum class Front { Desktop, Web };

/// What one press of Back does now.
enum class BackDo {
    LeaveReplay,       // leave the replay being watched for the menu, on the player's own store
    CloseGame,         // the replay was what the game was opened for: Back closes the game
    CloseCard,         // close the advertisement card
    SwallowCard,       // the card takes the press and stays
    CloseLocalBoard,   // close the local high-score board
    CloseServerBoard,  // close the shared board
    Control,           // run `control`, the open screen's closing control, as a tap on it would
    GameBack,          // the game's own back key: pauses a running round
    Hold,              // nothing takes it yet (a line rising, a popup moving in): keep it for later
    Leave,             // nothing is open on the menu: the press belongs to the platform (the page's history)
    Nothing,           // nothing is open and the press has nothing to do
};

struct BackStep {
    BackDo what = BackDo::Nothing;
    const char* control = nullptr;  // for Control: `Class.Operation` or `Class.field`
};

/// The services drawn over the game; any may be null (scripted services, a front end without them).
struct BackScreens {
    LocalAds* ads = nullptr;
    LocalGameServices* localBoard = nullptr;
    ServerGameServices* serverBoard = nullptr;
    bool watching = false;      // a replay is being watched
    bool watchingKept = false;  // ... from inside the game (leaving it returns to the menu)
};

/// What a press of Back does now on `front`.
BackStep backStep(Front front, const BackScreens& screens);

/// Carries out the service rows of a step (card and boards); false for a step that is not one of them.
bool applyServiceStep(const BackStep& step, const BackScreens& screens);

/// The scene's control Back would press now (the first open screen's close in the table), or null.
const char* backWouldClose();

/// Whether the open screen of `control` takes taps now (false while its popup moves in or out).
bool backControlReady(const char* control);

/// Whether a round is in play (the game's back key pauses it).
bool inRound();

/// Whether the menu shows with no popup of a round over it.
bool onMenu();

/// Whether Back belongs to the game now on `front` (something is open, or a round is on), so a platform that
/// must ask for it (the web page's history entry) should.
bool backWanted(Front front, const BackScreens& screens);

}  // namespace tu::midend
