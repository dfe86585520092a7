// The main scene assembled from its parts, and the game's one registration list.
#include "scenes/main_scene.h"

#include "scenes/fresh_round.h"
#include "shell/round_start.h"

namespace scenes {

namespace {
// The main scene's parts in creation order (creation order is Awake order).
constexpr void (*kMainSceneParts[])(MainSceneParts&) = {
    buildShell,      buildServices,          buildGameWindow, buildRoundCues, buildMenuWindow,
    attachMenuStats, buildServicesIndicator, buildPopups,     buildFade,      linkShell,
};
}  // namespace

tu::Object* uiObject(const char* name, tu::Object* parent, float x, float y, float w, float h, int layer) {
    tu::Object* o = tu::rt().createObject(name, parent);
    o->setPosition({x, y, 0});
    o->width = w;
    o->height = h;
    o->layer = layer;
    return o;
}

void buildMainScene() {
    MainSceneParts p;
    for (auto part : kMainSceneParts) part(p);
}

void registerScenes() {
    static const bool once = (registerSessionHooks(), FreshRound::setCarrier(carryRound), true);
    (void)once;
    tu::rt().registerScene(kMainSceneIndex, kMainSceneName, buildMainScene);
    tu::rt().registerScene(kTutorialSceneIndex, kTutorialSceneName, buildTutorialScene);
}

}  // namespace scenes
