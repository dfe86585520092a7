// The services' part of the main scene: the advertising, game-services, attribution and reminder controllers,
// and the game-services sign-in indicator in the menu.
#include "board/gameplay_control.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "screens/ui_build.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "services/cloud_services_script.h"
#include "services/mobile_notification_script.h"

namespace scenes {

namespace {
// Scene data of the services.
constexpr const char* kAdsAppKey = "tierup-android-1";         // the mediation service's application key
constexpr tu::Color kRegisteredColor{0.30f, 0.82f, 0.40f, 1};  // the indicator while signed in (white otherwise)
// The sign-in indicator: a small round control at the lower right of the menu, just above the banner band.
constexpr float kIndicatorX = 2.8f, kIndicatorY = -4.8f, kIndicatorSize = 0.7f;

// The controller built with this scene; a second copy destroys itself at creation, so the indicator's control
// always goes to the kept one.
CloudServicesScript* builtCloud = nullptr;
}  // namespace

void buildServices(MainSceneParts&) {
    auto* ads = tu::rt().createObject("AdsManager")->add<AdsManager>();
    ads->appKey = kAdsAppKey;
    ads->toast = [](const std::string& term) {  // the service's refusals show on the board's toast
        if (GameplayControl::instance) GameplayControl::instance->ToastMessageShow(term);
    };
    auto* cloud = tu::rt().createObject("CloudServicesScript")->add<CloudServicesScript>();
    cloud->play_services_registered_color = kRegisteredColor;
    builtCloud = cloud;
    tu::rt().createObject("AttributionManager")->add<AttributionManager>();
    tu::rt().createObject("MobileNotificationScript")->add<MobileNotificationScript>();
}

// After the menu exists: the indicator lives in the menu popup, shown with it.
void buildServicesIndicator(MainSceneParts& parts) {
    tu::Object* parent = parts.popupMenu ? parts.popupMenu : parts.windowMenu;
    tu::Object* o = uiObject("PlayServicesImage", parent, kIndicatorX, kIndicatorY, kIndicatorSize, kIndicatorSize, 1);
    auto* img = o->add<tu::Image>();
    img->shape = tu::ImageShape::Circle;
    img->sprite = tu::registerSprite("play_services");
    auto* button = o->add<tu::Button>();
    button->binding = "CloudServicesScript.play_services_register_pressed";
    button->onClick = [] {
        if (CloudServicesScript::instance) CloudServicesScript::instance->play_services_register_pressed();
    };
    // The control says what it does: it signs in to the game services (its colour shows when signed in).
    tu::Text* caption = ui::label("PlayServicesCaption", parent, kIndicatorX, kIndicatorY - kIndicatorSize * 0.8f, 1.6f,
                                  0.35f, "SIGN IN", 0.26f, ui::kTextDim);
    if (builtCloud) builtCloud->adoptIndicator(img, caption);
    builtCloud = nullptr;
}

}  // namespace scenes
