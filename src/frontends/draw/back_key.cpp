// Escape closes the open panel: the wheel, the settings panel, or the pause popup.
#include "frontends/draw/back_key.h"

#include "platform/object.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "shell/game_manager.h"

namespace tu::draw {

const char* openPanelClose() {
    if (PopupMenu* menu = PopupMenu::instance) {
        Object* wheel = menu->WheelPanel.get();
        if (wheel && wheel->activeInHierarchy()) {
            return "PopupMenu.WheelCancell";
        }
        Object* settings = menu->SettingPanel.get();
        if (settings && settings->activeInHierarchy()) {
            return "PopupMenu.SettingClose";
        }
    }
    PopupPause* pause = PopupPause::instance;
    if (pause && pause->isActiveAndEnabled() && GameManager::state == GameState::PAUSING) {
        return "PopupPause.Continue";
    }
    return nullptr;
}

}  // namespace tu::draw
