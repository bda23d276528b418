#pragma once
// The native layer's three maps, made together at the shell's start-up and
// freed together at its shutdown; each pointer is null outside that time:
//  - s_wndlookup: a widget's id (the self pointer of its command-target part)
//    to the element it shows, the only way back from a widget event to its
//    element;
//  - s_livehandles: every element that exists;
//  - s_animations: the element's running animation.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

struct Ihandle;

// One running animation of an element's widget.
struct KoAnimation {
  float start[4];   // x, y, width, height at progress 0
  float target[4];  // x, y, width, height at progress 1
  float speed;      // progress per second
  float time;       // seconds since the start
  int32_t easing;   // 0 linear, 1 bounce, 2 circular ease-out
  int32_t changes;  // 0x1 the position changes, 0x2 the size changes
};

extern std::map<const void*, Ihandle*>* s_wndlookup;
extern std::set<Ihandle*>* s_livehandles;
extern std::map<Ihandle*, KoAnimation>* s_animations;

// Creates the three maps, empty; maps that exist already are kept.
void koCreateMaps();
// Frees the three maps with their entries (elements and widgets untouched).
void koDestroyMaps();
// Erases the element from the live-handle map; the number erased (0 or 1).
size_t koForgetHandle(Ihandle* element);
// The element registered for the widget id, null when none.
Ihandle* koFindElement(const void* widgetId);
// Whether the element exists (is in the live-handle map).
bool koIsLiveHandle(const Ihandle* element);
