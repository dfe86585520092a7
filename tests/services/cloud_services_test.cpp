// The game-services controller: the registered key across restarts, what counts as registered, the
// indicator's colour, sign-in and sign-out through the package's change event, and the lose popup's
// submission.
#include <gtest/gtest.h>
#include "support/recording_store.h"

#include <map>
#include <optional>

#include "board/gameplay_control.h"
#include "screens/popup_lose.h"
#include "services/cloud_services_script.h"
#include "services_fixture.h"

namespace {

using services_test::ServicesScene;

using tu_test::RecordingStore;

// Follows the player's registered state through its three forms, which must agree: the stored key,
// the controller's flag and the indicator's colour. The key is read at start, and from then on
// only the package's change event alters the state, one frame after a button has asked for it.
// Tests therefore press a control, check that nothing has changed yet, step a frame and check
// again. The recorded package calls are emptied by each read, so an exact comparison covers just
// the last step.
const tu::Color kWhite{1, 1, 1, 1};

// Gives short access to the controller kept for the run. cloud() dereferences the instance without
// a check, so it is usable only once a scene has been loaded.
class CloudScene : public ServicesScene {
protected:
    static CloudServicesScript& cloud() { return *CloudServicesScript::instance; }
    static const std::string& key() { return CloudServicesScript::PLAY_SERVICES_REGISTERED; }
    static tu::Color indicator() {
        tu::Image* img = cloud().play_services_image.get();
        // A missing image gives a colour of -1 in all four channels, which matches neither white
        // nor a displayable colour, so the comparison fails cleanly instead of crashing.
        return img ? img->color : tu::Color{-1, -1, -1, -1};
    }
    /// A new run with the key as given (none: absent).
    static void startWith(std::optional<int32_t> stored) {
        // The key has to be in place before the restart, because the controller reads it while
        // starting.
        if (stored)
            tu::prefs().setInt(key(), *stored);
        else
            tu::prefs().deleteKey(key());
        restart();
    }
};

// Registered means exactly 1, not merely non-zero: 2, -1 and INT32_MAX all count as unregistered.
// Such values are left in the store as they are; only an absent key is written, as 0.
TEST_F(CloudScene, OnlyTheStoredValueOneCountsAsRegistered) {
    struct Case {
        std::optional<int32_t> stored;
        bool registered;
    };
    const Case cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}, {-1, false}, {INT32_MAX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        auto store = std::make_unique<RecordingStore>();
        // The plain pointer is taken before ownership moves to the global store. It stays usable
        // while that store is installed, and gives access to the durable copy.
        RecordingStore* rec = store.get();
        tu::setPrefs(std::move(store));
        tu::prefs().setInt("Tut", 1);
        startWith(c.stored);
        ASSERT_NE(CloudServicesScript::instance, nullptr);
        EXPECT_EQ(cloud().isPlayServicesRegistered, c.registered);
        EXPECT_EQ(cloud().isPlayServicesSignedIn(), c.registered);
        EXPECT_EQ(indicator(), c.registered ? cloud().play_services_registered_color : kWhite);
        EXPECT_FALSE(cloud().play_services_registered_color == kWhite) << "the scene gives a registered colour";
        EXPECT_EQ(contains(tu::scripted().gameServicesCalls(), "Initialise"), c.registered)
            << "a registered player is signed in again automatically";
        // The fallback of -99 tells a key that was created with 0 from one that is still missing,
        // since a fallback of 0 would hide the difference.
        EXPECT_EQ(tu::prefs().getInt(key(), -99), c.stored.value_or(0)) << "a missing key is created with 0";
        if (!c.stored) {
            // The durable copy is checked separately from the live values: a key that was set but
            // not saved would read 0 above and -99 here.
            EXPECT_EQ(rec->durable.hasKey(key()) ? rec->durable.getInt(key()) : -99, 0) << "and saved";
        }
    }
}

// Walks one player through sign-in, restart, sign-out and restart. In each direction the request
// alone changes nothing, and the flag, the key and the colour move together when the event
// arrives.
TEST_F(CloudScene, TheRegisteredStateSurvivesRestartsUntilTheSignOutIsReported) {
    EXPECT_FALSE(cloud().isPlayServicesRegistered);
    tu::scripted().setSignInAnswer(tu::SignInAnswer::True);
    cloud().joinLeaderboardPressed();
    EXPECT_FALSE(cloud().isPlayServicesRegistered) << "only the change event registers";
    frame();
    EXPECT_TRUE(cloud().isPlayServicesRegistered);
    EXPECT_EQ(tu::prefs().getInt(key()), 1);
    EXPECT_EQ(indicator(), cloud().play_services_registered_color);

    restart();  // the scripted package starts again answering nothing
    EXPECT_TRUE(cloud().isPlayServicesRegistered);
    EXPECT_EQ(indicator(), cloud().play_services_registered_color);
    // The player is still registered although the package gave no answer in this run, so the state
    // came from the stored key. The package is initialised, but no sign-in is requested.
    EXPECT_EQ(tu::scripted().gameServicesCalls(), std::vector<std::string>{"Initialise"});

    cloud().play_services_register_pressed();
    EXPECT_EQ(tu::scripted().gameServicesCalls(), std::vector<std::string>{"SignOut"}) << "registered: only signs out";
    EXPECT_TRUE(cloud().isPlayServicesRegistered);
    frame();
    EXPECT_FALSE(cloud().isPlayServicesRegistered);
    EXPECT_EQ(tu::prefs().getInt(key()), 0);
    EXPECT_EQ(indicator(), kWhite);

    restart();
    EXPECT_FALSE(cloud().isPlayServicesRegistered);
    EXPECT_TRUE(tu::scripted().gameServicesCalls().empty()) << "not registered: the package is not initialised";
}

// The register control works as a toggle: it signs in when unregistered and signs out when
// registered. The join control asks for a sign-in in both states. When no answer comes, the
// earlier state stays, as in the last row, where a registered player remains registered.
TEST_F(CloudScene, SignInControlsAskThePackageAndOnlyItsEventChangesTheState) {
    struct Case {
        const char* control;
        bool registered;
        tu::SignInAnswer answer;
        std::vector<std::string> calls;
        bool registeredAfter;
    };
    const Case cases[] = {
        {"register", false, tu::SignInAnswer::True, {"Initialise", "SignIn"}, true},
        {"register", false, tu::SignInAnswer::False, {"Initialise", "SignIn"}, false},
        {"register", false, tu::SignInAnswer::None, {"Initialise", "SignIn"}, false},
        {"register", true, tu::SignInAnswer::True, {"SignOut"}, false},
        {"join", false, tu::SignInAnswer::True, {"Initialise", "SignIn"}, true},
        {"join", true, tu::SignInAnswer::True, {"Initialise", "SignIn"}, true},
        {"join", true, tu::SignInAnswer::None, {"Initialise", "SignIn"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " registered " << c.registered << " answer " << int(c.answer));
        startWith(c.registered ? 1 : 0);
        // A registered player's start has already initialised the package, so that call is cleared
        // before the button is pressed and the expected list holds only what the button caused.
        tu::scripted().gameServicesCalls();
        tu::scripted().setSignInAnswer(c.answer);
        if (std::string(c.control) == "join")
            cloud().joinLeaderboardPressed();
        else
            cloud().play_services_register_pressed();
        EXPECT_EQ(tu::scripted().gameServicesCalls(), c.calls);
        frames(2);
        EXPECT_EQ(cloud().isPlayServicesRegistered, c.registeredAfter);
        EXPECT_EQ(tu::prefs().getInt(key()), c.registeredAfter ? 1 : 0);
        EXPECT_EQ(indicator(), c.registeredAfter ? cloud().play_services_registered_color : kWhite);
    }
}

// The score goes out when the lose popup opens, and only for a stored value of 1. The value 2 is
// included to show that submission follows the same strict rule as the flag.
TEST_F(CloudScene, ARegisteredPlayersScoreIsSubmittedWhenTheLosePopupOpens) {
    struct Case {
        int32_t stored;
        std::vector<int64_t> submitted;
    };
    for (const Case& c : {Case{1, {120}}, Case{0, {}}, Case{2, {}}}) {
        SCOPED_TRACE(c.stored);
        startWith(c.stored);
        ASSERT_NE(GameplayControl::instance, nullptr);
        GameplayControl::instance->Score(120);
        // Empties the list after scoring, so a submission found below can only come from opening
        // the popup, not from the points being added.
        tu::scripted().submittedScores();
        GameManager::state = GameState::LOSE;
        GameManager::OpenWindow(WindowName::WINDOW_MENU);
        GameManager::ShowPopup(PopupName::POPUP_LOSE);
        frame();
        EXPECT_EQ(tu::scripted().submittedScores(), c.submitted);
    }
}

// The controller outlives the reload but the indicator image does not, so the controller has to
// pick up the new scene's image and colour it again. The old image pointer is checked only before
// the reload and must not be used afterwards.
TEST_F(CloudScene, TheKeptControllerColoursTheIndicatorOfAReloadedScene) {
    tu::scripted().setSignInAnswer(tu::SignInAnswer::True);
    cloud().joinLeaderboardPressed();
    frame();
    CloudServicesScript* kept = CloudServicesScript::instance;
    tu::Image* before = kept->play_services_image.get();
    ASSERT_NE(before, nullptr);
    tu::rt().loadSceneNow(scenes::kMainSceneIndex);  // as after the tutorial
    frames(2);
    EXPECT_EQ(CloudServicesScript::instance, kept);
    EXPECT_EQ(tu::rt().findAll<CloudServicesScript>().size(), 1u);
    tu::Image* now = kept->play_services_image.get();
    ASSERT_NE(now, nullptr) << "the reloaded scene's indicator";
    EXPECT_EQ(now->color, kept->play_services_registered_color);
    // A reloaded scene must not leave a second subscription behind, or each sign-in answer would
    // be handled twice.
    EXPECT_EQ(tu::scripted().games.subscriberCount(), 1u) << "one sign-in handler for the run";
}

}  // namespace
