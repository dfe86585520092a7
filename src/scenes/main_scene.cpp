// Main scene assembly from the registered parts, and scene registration with the runtime.
#include "scenes/main_scene.h"

#include <algorithm>
#include <vector>

namespace scenes {

namespace {
struct Part {
    int order;
    const char* name;
    MainScenePart fn;
};
// The list is built on first use, because parts register during static initialisation, whose order
// across source files is not fixed.
std::vector<Part>& parts() {
    static std::vector<Part> p;
    return p;
}
void (*&tutorialBuilder())() {
    static void (*b)() = nullptr;
    return b;
}
}  // namespace

bool registerMainScenePart(int order, const char* name, MainScenePart fn) {
    parts().push_back({order, name, fn});
    // The result only gives the macro's static bool an initialiser, which is what makes the
    // registration run.
    return true;
}

bool registerTutorialScene(void (*build)()) {
    tutorialBuilder() = build;
    return true;
}

tu::Object* uiObject(const char* name, tu::Object* parent, float x, float y, float w, float h, int layer) {
    tu::Object* o = tu::rt().createObject(name, parent);
    o->setPosition({x, y, 0});
    o->width = w;
    o->height = h;
    o->layer = layer;
    return o;
}

void buildMainScene() {
    auto list = parts();
    // Order 40 must run before 50: the pause popup binds its toggles through the parts.popupMenu
    // that the menu part sets. Equal orders keep their registration order.
    std::stable_sort(list.begin(), list.end(), [](const Part& a, const Part& b) { return a.order < b.order; });
    MainSceneParts p;
    for (auto& part : list) part.fn(p);
}

void registerScenes() {
    tu::rt().registerScene(kMainSceneIndex, kMainSceneName, buildMainScene);
    // With no builder registered yet, only the main scene is registered.
    if (tutorialBuilder()) tu::rt().registerScene(kTutorialSceneIndex, kTutorialSceneName, tutorialBuilder());
}

}  // namespace scenes
