// Escape closes the open panel: the wheel, the settings panel, or the pause popup.
#include "frontends/draw/back_key.h"

#include "platform/object.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "shell/game_manager.h"

namespace tu::draw {

bool closeOpenPanel() {
    if (PopupMenu* menu = PopupMenu::instance) {
        Object* wheel = menu->WheelPanel.get();
        if (wheel && wheel->activeInHierarchy()) {
            menu->WheelCancell();
            return true;
        }
        Object* settings = menu->SettingPanel.get();
        if (settings && settings->activeInHierarchy()) {
            menu->SettingClose();
            return true;
        }
    }
    PopupPause* pause = PopupPause::instance;
    if (pause && pause->isActiveAndEnabled() && GameManager::state == GameState::PAUSING) {
        pause->Continue();
        return true;
    }
    return false;
}

}  // namespace tu::draw
