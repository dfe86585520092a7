// The tutorial controller: start-up, the scripted board, step set-up and the end panel, the drag step, the merge
// pass, the toast and the end of the lesson.
#include "tutorial/tutorial_manager.h"

#include <algorithm>
#include <utility>

#include "platform/localize.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/main_scene.h"
#include "shell/fade_screen.h"
#include "shell/simple_pool.h"

namespace {

constexpr float kStepDelay = 0.5f;        // seconds between a finished step and the next step's set-up
constexpr float kMergeSlideTime = 0.05f;  // the upper tile slides onto the lower one before merging
const char* const kStepText = "Drag and Merge\nthe same numbers";  // shown as written, in every language

// The scripted board, in creation order (also the tiles' first order in listAllBlocks): ID, cell, destination
// and whether the tile may move at step 0. Cell (3, 0) starts empty.
struct ScriptedTile {
    int32_t id, x, y, desX, desY;
    bool canMove;
};
constexpr ScriptedTile kScriptedBoard[] = {
    {1, 0, 0, 2, 0, true},  {4, 1, 0, 3, 0, false}, {1, 2, 0, 2, 0, false},
    {5, 4, 0, 3, 0, false}, {2, 5, 0, 3, 0, false}, {3, 5, 1, 4, 0, false},
};

template <class T>
T* at(const std::vector<tu::Handle<T>>& list, int32_t i) {
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------- life cycle

void TutorialManager::Start() {
    instance = this;
    tutorialIndex = 0;
    AllBlocksDict.clear();
    CreateBoard();
    AddNewLine();
    HandAnimCall();  // step 0 is set up by the scripted board itself: the hand plays "Tut1"
    if (FadeScreen::instance) FadeScreen::instance->fadeoutScreen();
}

void TutorialManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void TutorialManager::CreateBoard() { board::buildBoard(*this, &Cell::GetAroundCellTut); }

void TutorialManager::AddNewLine() {
    tu::Object* boardObj = board.get();
    auto cellAt = [this](int32_t x, int32_t y) -> Cell* {
        return x >= 0 && size_t(x) < Cells.size() ? at(Cells[size_t(x)], y) : nullptr;
    };
    for (const ScriptedTile& t : kScriptedBoard) {
        Cell* c = cellAt(t.x, t.y);
        if (!c) continue;  // a board smaller than the script: the tile has no place
        tu::Object* o = SimplePool::Spawn(tutorialBlockTemplate.get(), c->gameObject()->position(), 0);
        TutorialBlock* b = o ? o->get<TutorialBlock>() : nullptr;
        if (!b) return;  // a scene without the tile template: nothing to place
        b->ID(t.id);
        if (boardObj) o->setParent(boardObj);
        listAllBlocks.push_back(b);
        AllBlocksDict.emplace(o->id(), b);
        // Named, not registered: the cells' tBlock links stay none until the tile first moves.
        b->cell = c;
        b->preCell = c;
        b->desCell = cellAt(t.desX, t.desY);
        b->canMove = t.canMove;
    }
}

// ---------------------------------------------------------------------------------------------- the steps

void TutorialManager::TutorialSetupCall() {
    tu::rt().invoke(this, "TutorialStep", kStepDelay, [this] { TutorialStep(); });
}

void TutorialManager::TutorialStep() {
    if (tutorialIndex >= kSteps) {
        if (TutorialBlock* first = at(listAllBlocks, 0)) placeAt(dotImage1, first->gameObject());
        if (dotImage2) dotImage2->setActive(false);
        ToastMessageHide();
        if (TutorialEndPanel) TutorialEndPanel->setActive(true);
        return;
    }
    tu::logLine("Step");
    if (tutorialIndex < 0 || size_t(tutorialIndex) >= TutorialCellList.size()) {
        tu::logWarning("TutorialStep: no tile named for step " + std::to_string(tutorialIndex));
        return;
    }
    TutorialBlock* target = at(listAllBlocks, TutorialCellList[size_t(tutorialIndex)]);
    Cell* destination = nullptr;
    if (size_t(tutorialIndex) < TutorialdestCellList.size())
        destination = at(listAllCell, TutorialdestCellList[size_t(tutorialIndex)]);
    size_t named = std::min(size_t(kSteps), TutorialCellList.size());
    for (size_t i = 0; i < named; ++i) {
        TutorialBlock* b = at(listAllBlocks, TutorialCellList[i]);
        if (!b) continue;  // names a tile that merged away in an earlier step
        if (b != target) {
            b->canMove = false;
            continue;
        }
        tu::logLine("Step2 " + b->gameObject()->name);
        b->canMove = true;
        b->desCell = destination;
        b->preCell = b->cell;
        if (Cell* from = b->preCell.get()) placeAt(dotImage1, from->gameObject());
        if (destination) placeAt(dotImage2, destination->gameObject());
        HandAnimCall();
        setToastText(kStepText);
    }
}

void TutorialManager::HandAnimCall() {
    tu::Animator* hand = HandAnim.get();
    if (!hand) return;
    hand->gameObject()->setActive(true);
    hand->setTrigger("Tut" + std::to_string(tutorialIndex + 1));
}

// ---------------------------------------------------------------------------------------------- the drag

void TutorialManager::Update() {
    TutorialBlock* sel = blockSelected.get();
    if (!sel) return;
    tu::Input& input = tu::rt().input();
    mousePos = {input.pointer.x, input.pointer.y, 0};
    if (sel->canMove) {
        if (tu::Animator* hand = HandAnim.get()) hand->gameObject()->setActive(false);
        setToastText(tu::localize("Drag Off"));
        MoveBlockSelected();
    }
    board::followNearestCell(*sel);  // no gravity pass follows: the tutorial has none
    if (input.pointerUp) {
        board::releaseOnNearestCell(*sel);
        blockSelected = nullptr;
        setToastText(tu::localize("Drag and Merge Same Numbers"));
    }
}

void TutorialManager::MoveBlockSelected() { board::moveBlockSelected(*this); }

// ---------------------------------------------------------------------------------------------- merging

void TutorialManager::AllBlockMerge() {
    for (size_t i = 0; i < listAllBlocks.size(); ++i) MergeUpDown(listAllBlocks[i].get());
}

void TutorialManager::MergeUpDown(TutorialBlock* temp) {
    if (!temp) return;
    Cell* c = temp->cell.get();
    Cell* below = c ? c->cellDown.get() : nullptr;
    TutorialBlock* b = below ? below->tBlock.get() : nullptr;
    if (!b || b->ID() != temp->ID()) return;
    tu::rt().tweenMove(temp->gameObject(), b->gameObject()->position(), kMergeSlideTime, tu::Ease::OutQuad,
                       [upper = tu::Handle<TutorialBlock>(temp), lower = tu::Handle<TutorialBlock>(b)] {
                           TutorialBlock* u = upper.get();
                           if (!u) return;
                           u->MyMerge(lower.get());
                           tu::logLine("Merge");
                       });
}

// ---------------------------------------------------------------------------------------------- toast, end

void TutorialManager::ToastMessageShow(const std::string& msg) {
    setToastText(msg);
    if (tu::Text* t = ToastText.get())
        if (tu::Object* toast = t->gameObject()->parent()) toast->setActive(true);
}

void TutorialManager::ToastMessageHide() {
    if (tu::Text* t = ToastText.get())
        if (tu::Object* toast = t->gameObject()->parent()) toast->setActive(false);
}

void TutorialManager::StartGame() {
    tu::prefs().setInt("Tut", 1);
    tu::prefs().flush();  // the one record of a finished tutorial must survive a kill right after
    afterTut = true;
    tu::rt().loadScene(scenes::kMainSceneIndex);
}

void TutorialManager::setToastText(const std::string& s) {
    if (tu::Text* t = ToastText.get()) t->text = s;
}

void TutorialManager::placeAt(const tu::Handle<tu::Object>& o, tu::Object* where) {
    if (tu::Object* obj = o.get(); obj && where) obj->setPosition(where->position());
}

// ---------------------------------------------------------------------------------------------- inspection

void TutorialManager::inspect(tu::Inspector& in) {
    board::inspectController(in, *this);
    const std::pair<const char*, tu::Object*> objects[] = {
        {"tutorialBlockTemplate", tutorialBlockTemplate.get()},
        {"dotImage1", dotImage1.get()},
        {"dotImage2", dotImage2.get()},
        {"TutorialEndPanel", TutorialEndPanel.get()},
    };
    for (const auto& [name, o] : objects) in.object(name, o);
    in.animator("HandAnim", HandAnim.get());
    in.field("tutorialIndex", tutorialIndex);
    in.field("afterTut", afterTut);
    const std::pair<const char*, void (TutorialManager::*)()> ops[] = {
        {"TutorialSetupCall", &TutorialManager::TutorialSetupCall},
        {"HandAnimCall", &TutorialManager::HandAnimCall},
        {"AllBlockMerge", &TutorialManager::AllBlockMerge},
        {"ToastMessageHide", &TutorialManager::ToastMessageHide},
        {"StartGame", &TutorialManager::StartGame},
    };
    for (const auto& [name, fn] : ops) in.op(name, [this, f = fn] { (this->*f)(); });
}
