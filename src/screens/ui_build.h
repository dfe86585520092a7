// Small builders for the scene parts that lay out the screens (menu, popups): panels, labels and buttons in
// world units. Used by src/scenes/menu_scene.cpp and popups_scene.cpp.
#pragma once

#include <functional>
#include <string>

#include "platform/widgets.h"
#include "scenes/main_scene.h"

namespace scenes::ui {

// Colours of the screens (scene data shared by the menu and the popups).
inline constexpr tu::Color kBackdrop{0.04f, 0.05f, 0.09f, 0.72f};
inline constexpr tu::Color kPanel{0.13f, 0.15f, 0.24f, 1};
inline constexpr tu::Color kPrimary{0.98f, 0.62f, 0.16f, 1};
inline constexpr tu::Color kSecondary{0.27f, 0.42f, 0.78f, 1};
inline constexpr tu::Color kMuted{0.36f, 0.38f, 0.46f, 1};
inline constexpr tu::Color kText{1, 1, 1, 1};
inline constexpr tu::Color kTextDim{0.75f, 0.78f, 0.86f, 1};

/// An object with an Image of the given shape and colour.
tu::Object* panel(const char* name, tu::Object* parent, float x, float y, float w, float h, tu::Color color,
                  tu::ImageShape shape = tu::ImageShape::Round, int layer = 0);
/// A full-screen backdrop that swallows clicks meant for what lies under the popup.
tu::Object* backdrop(tu::Object* parent, int layer = 0);
/// An object with a Text.
tu::Text* label(const char* name, tu::Object* parent, float x, float y, float w, float h, const std::string& text,
                float size, tu::Color color = kText);
/// A clickable object: Image, a Text caption (may be empty) and a Button bound to `binding` ("Class.Operation").
tu::Button* button(const char* name, tu::Object* parent, float x, float y, float w, float h, const std::string& caption,
                   tu::Color color, const std::string& binding, std::function<void()> onClick);

}  // namespace scenes::ui
