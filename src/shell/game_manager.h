// The shell of the main scene: the game state, the saved record in memory, and the window and popup registry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "shell/data_save_module.h"

// Declares the shell's enums, the entries that tie a name to an object, and the manager that uses
// them. The enum values double as indexes into the name tables, so their order and numbering must
// match those tables. Record, state and hearts are static and outlast any one manager, while the
// lists and maps belong to the instance.
enum class GameState : int32_t {
    MENU = 0,
    PLAYING = 1,
    PAUSING = 2,
    CONTINUE = 3,
    LOSE = 4,
    WIN = 5,
    MyState = 6,
    Delay = 7
};
enum class PopupName : int32_t { POPUP_PAUSE = 0, POPUP_LOSE = 1, POPUP_WIN = 2, POPUP_CONTINUE = 3, POPUP_MENU = 4 };
enum class WindowName : int32_t { WINDOW_MENU = 0, WINDOW_GAME = 1 };

const char* toString(GameState s);
const char* toString(PopupName p);
const char* toString(WindowName w);
bool parseGameState(const std::string& text, GameState& out);

struct WindowModule {
    WindowName name;
    // Resolved at each use; an entry whose object is gone is skipped.
    tu::Handle<tu::Object> obj;
};

struct PopupModule {
    PopupName name;
    tu::Handle<tu::Object> obj;
    tu::Handle<tu::Object> board;
};

class AudioManager;

class GameManager : public tu::Component {
public:
    TU_COMPONENT(GameManager)
    static inline int32_t startFromLevel = 0;
    static inline DataSaveModule dataSave;
    std::vector<WindowModule> listWindows;
    std::vector<PopupModule> listPopups;
    tu::Handle<tu::Component> audioManager;
    static inline GameManager* instance = nullptr;
    static inline GameState state = GameState::MENU;
    static inline int32_t heart = 0;

    static void LoadData();
    static void SaveData();
    static void OpenWindow(WindowName name);
    static void ShowPopup(PopupName name);
    static void HidePopup(PopupName name);

    void Awake() override;
    void OnDestroy() override;
    void inspect(tu::Inspector& in) override;

    // Changing this key would leave records already saved under it unread.
    static constexpr const char* kDataKey = "Data";

private:
    std::map<WindowName, WindowModule> windowsDict;
    // Built from listPopups in Awake; entries added to the list later are not found by name.
    std::map<PopupName, PopupModule> popupsDict;
};
