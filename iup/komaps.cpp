#include "iup/komaps.h"

#include "iup/ihandle.h"

std::map<const void*, Ihandle*>* s_wndlookup = nullptr;
std::set<Ihandle*>* s_livehandles = nullptr;
std::unordered_map<uint64_t, Ihandle*>* s_liveserials = nullptr;
std::map<Ihandle*, KoAnimation>* s_animations = nullptr;

void koCreateMaps() {
  if (!s_wndlookup) s_wndlookup = new std::map<const void*, Ihandle*>;
  if (!s_livehandles) s_livehandles = new std::set<Ihandle*>;
  if (!s_liveserials) s_liveserials = new std::unordered_map<uint64_t, Ihandle*>;
  if (!s_animations) s_animations = new std::map<Ihandle*, KoAnimation>;
}

void koDestroyMaps() {
  delete s_wndlookup;
  s_wndlookup = nullptr;
  delete s_livehandles;
  s_livehandles = nullptr;
  delete s_liveserials;
  s_liveserials = nullptr;
  delete s_animations;
  s_animations = nullptr;
}

namespace {

// The last serial number given. It outlives the maps: an element made after
// a reset never takes a number a reference kept through the reset may hold.
uint64_t s_lastSerial = 0;

}  // namespace

void koRegisterHandle(Ihandle* element) {
  element->serial = ++s_lastSerial;
  if (s_livehandles) s_livehandles->insert(element);
  if (s_liveserials) s_liveserials->emplace(element->serial, element);
}

size_t koForgetHandle(Ihandle* element) {
  // Only a live element is read: the address may be one that went.
  if (!s_livehandles || s_livehandles->erase(element) == 0) return 0;
  if (s_liveserials) s_liveserials->erase(element->serial);
  return 1;
}

Ihandle* koFindSerial(uint64_t serial) {
  if (!s_liveserials || serial == 0) return nullptr;
  auto found = s_liveserials->find(serial);
  return found == s_liveserials->end() ? nullptr : found->second;
}

Ihandle* koFindElement(const void* widgetId) {
  if (!s_wndlookup) return nullptr;
  auto found = s_wndlookup->find(widgetId);
  return found == s_wndlookup->end() ? nullptr : found->second;
}

bool koIsLiveHandle(const Ihandle* element) {
  return s_livehandles && s_livehandles->count(const_cast<Ihandle*>(element)) != 0;
}
