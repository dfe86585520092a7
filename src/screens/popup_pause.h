// The pause popup over a paused round: shows the score and leads back to the round, to a new round, or to the
// menu behind the curtain.
#pragma once

#include "platform/runtime.h"
#include "platform/widgets.h"

class PopupPause : public tu::Component {
public:
    TU_COMPONENT(PopupPause)
    static inline PopupPause* instance = nullptr;
    tu::Handle<tu::Text> tScore;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    void Continue();
    void Replay();
    void GotoMenu();

    bool tapAllowed() const { return canTap; }
    void inspect(tu::Inspector& in) override;

private:
    bool canTap = true;
};
