// Panels, labels and buttons for the scene parts that build the screens (menu and popups).
#include "screens/ui_build.h"

#include <algorithm>

namespace scenes::ui {

// The base that backdrop and button build on. It leaves the Image's raycastTarget at its default,
// so a caller that needs the panel to catch presses sets it afterwards, as those two do.
tu::Object* panel(const char* name, tu::Object* parent, float x, float y, float w, float h, tu::Color color,
                  tu::ImageShape shape, int layer) {
    tu::Object* o = uiObject(name, parent, x, y, w, h, layer);
    auto* img = o->add<tu::Image>();
    img->color = color;
    img->shape = shape;
    return o;
}

// Twice the half extents, centred on 0, 0, so it covers the screen only if the parent sits at the
// screen's centre.
tu::Object* backdrop(tu::Object* parent, int layer) {
    tu::Object* o =
        panel("Backdrop", parent, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, kBackdrop, tu::ImageShape::Rect, layer);
    o->get<tu::Image>()->raycastTarget = true;
    return o;
}

tu::Text* label(const char* name, tu::Object* parent, float x, float y, float w, float h, const std::string& text,
                float size, tu::Color color) {
    tu::Object* o = uiObject(name, parent, x, y, w, h, 1);
    auto* t = o->add<tu::Text>();
    t->text = text;
    t->size = size;
    t->color = color;
    return t;
}

tu::Button* button(const char* name, tu::Object* parent, float x, float y, float w, float h, const std::string& caption,
                   tu::Color color, const std::string& binding, std::function<void()> onClick) {
    tu::Object* o = panel(name, parent, x, y, w, h, color, tu::ImageShape::Round, 1);
    o->get<tu::Image>()->raycastTarget = true;
    // With an empty caption the object gets no Text at all, so code that looks one up on a button
    // must allow for that.
    if (!caption.empty()) {
        auto* t = o->add<tu::Text>();
        t->text = caption;
        // A button 0.8 high gets 0.36; one 1.0 high would get 0.45 and is held at 0.42.
        t->size = std::min(0.42f, h * 0.45f);
        t->color = kText;
    }
    auto* b = o->add<tu::Button>();
    b->binding = binding;
    b->onClick = std::move(onClick);
    return b;
}

}  // namespace scenes::ui
