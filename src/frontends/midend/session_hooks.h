// The session's hooks every front end shares: a player's or a script's Call and Toggle events by a control's name,
// the Load of a scene, and the canonical state hash a round's record ends with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/session.h"

namespace tu {
class Component;
}

namespace tu::midend {

/// FNV-1a 64 of the state dump without what depends on when it was read (the drained lists, the outside
/// services' own records, the replay store's keys).
uint64_t stateHash();
std::string hashText(uint64_t h);

/// A player's Call or Toggle event: a tap on a control shown and interactable now, named as controlName() names
/// it or by the operation a shown button is bound to. Anything else is refused ("an input no player can make").
bool playerCall(const tu::TickEvent& e, std::string& why);
/// A script's: a player's tap where it is one, else the operation by `Class.Operation` itself (operated: a
/// round it falls in is not a player's record), or a hidden toggle set.
bool scriptCall(const tu::TickEvent& e, std::string& why, bool& operated);
/// The same for a session that records nothing.
bool sessionCall(const tu::TickEvent& e, std::string& why);
/// The name a Call event clicks `control` by: `Class.field` of the component holding it, or `@Class.Operation`
/// of its bound operation; empty when it has neither.
std::string controlName(tu::Component* control);
/// A session's Load event: the main (0) or tutorial scene.
bool sessionLoad(int index, std::string& why);

}  // namespace tu::midend
