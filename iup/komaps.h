#pragma once
// The native layer's three maps, made together at the shell's start-up and
// freed together at its shutdown; each pointer is null outside that time:
//  - s_wndlookup: a widget's id (the self pointer of its command-target part)
//    to the element it shows, the only way back from a widget event to its
//    element;
//  - s_livehandles: every element that exists;
//  - s_liveserials: the same elements by their serial number, through which
//    an ElementRef finds its element (iup/elementref.h);
//  - s_animations: the element's running animation.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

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
extern std::unordered_map<uint64_t, Ihandle*>* s_liveserials;
extern std::map<Ihandle*, KoAnimation>* s_animations;

// Creates the maps, empty; maps that exist already are kept.
void koCreateMaps();
// Frees the maps with their entries (elements and widgets untouched).
void koDestroyMaps();
// Gives a new element its serial number (every element gets one, maps or
// not) and puts it in the live-handle maps when they exist.
void koRegisterHandle(Ihandle* element);
// Erases the element from the live-handle maps; the number erased (0 or 1).
size_t koForgetHandle(Ihandle* element);
// The live element with the serial number, null when none.
Ihandle* koFindSerial(uint64_t serial);
// The element registered for the widget id, null when none.
Ihandle* koFindElement(const void* widgetId);
// Whether the address is that of an element that exists (is in the
// live-handle map). Only the reference mechanism asks this, when it takes a
// reference: an address says nothing about which element lives there later.
bool koIsLiveHandle(const Ihandle* element);
