// The scripts' touch, trackpad and forcepad regions: screen rectangles with
// commands, kept in priority order.
#include <string>

#include "client/input/inputmanager.h"

namespace {

// A null or empty name means the region has no such command.
BaseEvent* CommandNamed(const char* name) { return name && *name ? FindCommand(name) : nullptr; }

TouchRegionList::iterator FindRegion(TouchRegionList& list, int id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) return it;
  }
  return list.end();
}

}  // namespace

int InputManager::AddTouchRegion(const char* xName, const char* yName, const char* pressName, bool invertX,
                                 bool invertY, bool springX, bool springY, bool bit6, int mode, const float rect[4],
                                 int priority, TouchRegionList& list, bool disc) {
  TouchRegion region;
  region.xCommand = CommandNamed(xName);
  region.yCommand = CommandNamed(yName);
  region.pressCommand = CommandNamed(pressName);
  // A '+' command is held, so its '-' partner is looked up for the release, "+Brakes" giving
  // "-Brakes". Without a partner the press command serves for both; a name without '+' gets no
  // release command.
  if (pressName && pressName[0] == '+') {
    std::string minus = pressName;
    minus[0] = '-';
    region.releaseCommand = FindCommand(minus.c_str());
    if (!region.releaseCommand) region.releaseCommand = region.pressCommand;
  }
  region.x0 = rect[0];
  region.y0 = rect[1];
  region.x1 = rect[2];
  region.y1 = rect[3];
  region.priority = priority;
  region.mode = mode;
  region.flags = (invertX ? kRegionInvertX : 0) | (invertY ? kRegionInvertY : 0) | (springX ? kRegionSpringX : 0) |
                 (springY ? kRegionSpringY : 0) | (bit6 ? kRegionBit6 : 0) |
                 (disc && region.xCommand && region.yCommand ? kRegionDisc : 0);
  // The counter only goes up, so a removed region's id isn't handed to the next one.
  region.id = m_nextRegionId++;
  // Stops at the first higher priority, so equals keep their order of adding: a new 5 in 1, 5, 8
  // goes between 5 and 8.
  auto before = list.begin();
  while (before != list.end() && before->priority <= priority) ++before;
  list.insert(before, region);
  return region.id;
}

void InputManager::RemoveTouchRegion(int id, TouchRegionList& list, const CommandArgs& args) {
  auto it = FindRegion(list, id);
  if (it == list.end()) return;
  // Zeros end a hold or axis value that the region would otherwise leave behind, and must be sent
  // while the iterator is still valid.
  for (BaseEvent* command : {it->releaseCommand, it->xCommand, it->yCommand}) {
    if (command) command->Invoke(0, args);
  }
  list.erase(it);
}

bool InputManager::ChangeTouchRegionSize(int id, TouchRegionList& list, const float rect[4]) {
  auto it = FindRegion(list, id);
  if (it == list.end()) return false;
  it->x0 = rect[0];
  it->y0 = rect[1];
  it->x1 = rect[2];
  it->y1 = rect[3];
  return true;
}

void InputManager::ChangeTouchRegionDiscVisibility(int id, bool visible) {
  // An id of -1 addresses the whole list and also changes the stored default; a single id leaves
  // the default alone. Showing still needs both axis commands, as in AddTouchRegion, and otherwise
  // clears the flag.
  if (id == -1) m_touchDiscDefault = visible ? 1 : 0;
  for (TouchRegion& region : TouchRegions) {
    if (id != -1 && region.id != id) continue;
    if (visible && region.xCommand && region.yCommand) {
      region.flags |= kRegionDisc;
    } else {
      region.flags &= ~kRegionDisc;
    }
  }
}
