// Game state, saved record load/save, window and popup switching.
#include "shell/game_manager.h"

#include "platform/log.h"
#include "platform/prefs.h"

namespace {
// Converts the shell's enums to names and back, carries one saved record between the preference
// store and memory, and switches objects on and off. Awake loads the record, publishes the manager
// through instance and indexes the popups; before that, the window and popup calls return without
// effect. LoadData and SaveData touch only static data, so they need no instance.
const char* kStates[] = {"MENU", "PLAYING", "PAUSING", "CONTINUE", "LOSE", "WIN", "MyState", "Delay"};
const char* kPopups[] = {"POPUP_PAUSE", "POPUP_LOSE", "POPUP_WIN", "POPUP_CONTINUE", "POPUP_MENU"};
const char* kWindows[] = {"WINDOW_MENU", "WINDOW_GAME"};

// An unreadable record is kept aside under a key of its own before anything can overwrite "Data", so a
// player's progress is never silently lost; the first free of "Data.unreadable", "Data.unreadable.2", ...
void keepAside(const std::string& text) {
    tu::PrefStore& p = tu::prefs();
    std::string key = "Data.unreadable";
    // With "Data.unreadable" taken by another text, the next key tried is "Data.unreadable.2",
    // then ".3". Meeting the same text ends the search, so loading one bad record repeatedly adds
    // no copies.
    for (int n = 2; p.hasKey(key); ++n) {
        if (p.getString(key) == text) return;  // already kept
        key = "Data.unreadable." + std::to_string(n);
    }
    p.setString(key, text);
    p.flush();
}
}  // namespace

// The mask keeps the index within the eight names: 9 reads as 1, "PLAYING".
const char* toString(GameState s) { return kStates[int(s) & 7]; }
// As unsigned, a negative value becomes huge, so one comparison rejects both ends.
const char* toString(PopupName p) { return unsigned(p) < 5 ? kPopups[int(p)] : "?"; }
const char* toString(WindowName w) { return unsigned(w) < 2 ? kWindows[int(w)] : "?"; }

// Needs an exact, case-sensitive match; on failure out keeps its old value.
bool parseGameState(const std::string& text, GameState& out) {
    for (int i = 0; i < 8; ++i)
        if (text == kStates[i]) {
            out = GameState(i);
            return true;
        }
    return false;
}

void GameManager::Awake() {
    tu::rt().targetFrameRate = 60;
    LoadData();
    instance = this;
    windowsDict.clear();
    for (auto& w : listWindows) windowsDict[w.name] = w;
    popupsDict.clear();
    // If two entries share a name, the later one wins.
    for (auto& p : listPopups) popupsDict[p.name] = p;
}

void GameManager::OnDestroy() {
    // A newer manager may already have taken instance; clearing it then would disable that one.
    if (instance == this) instance = nullptr;
}

void GameManager::LoadData() {
    std::string text = tu::prefs().getString(kDataKey);
    DataSaveModule record;
    if (!text.empty()) {
        std::string why;
        if (auto read = DataSaveModule::fromJson(text, &why)) {
            record = *read;
        } else {
            tu::logError("Saved record unreadable (" + why +
                         "); starting from a new record, the old text is kept aside");
            keepAside(text);
        }
    }
    dataSave = record;
    // Stars start from zero after each load, whatever the record held.
    dataSave.StarCount = 0;
}

void GameManager::SaveData() {
    tu::prefs().setString(kDataKey, dataSave.toJson());
    if (!tu::prefs().flush())
        tu::logError("Saving the record failed; it stays in memory and is written at the next save");
}

void GameManager::OpenWindow(WindowName name) {
    if (!instance) return;
    // One pass shows the named window and hides the others; an unlisted name hides them all.
    for (auto& w : instance->listWindows)
        if (tu::Object* o = w.obj.get()) o->setActive(w.name == name);
}

void GameManager::ShowPopup(PopupName name) {
    if (!instance) return;
    auto it = instance->popupsDict.find(name);
    if (it != instance->popupsDict.end())
        if (tu::Object* o = it->second.obj.get()) o->setActive(true);
}

void GameManager::HidePopup(PopupName name) {
    if (!instance) return;
    auto it = instance->popupsDict.find(name);
    if (it != instance->popupsDict.end())
        if (tu::Object* o = it->second.obj.get()) o->setActive(false);
}

void GameManager::inspect(tu::Inspector& in) {
    in.op("LoadData", [] { LoadData(); });
    in.op("SaveData", [] { SaveData(); });
    in.opInt("OpenWindow", [](int v) { OpenWindow(WindowName(v)); });
    in.opInt("ShowPopup", [](int v) { ShowPopup(PopupName(v)); });
    in.opInt("HidePopup", [](int v) { HidePopup(PopupName(v)); });
    in.field("heart", heart);
    in.field("startFromLevel", startFromLevel);
}
