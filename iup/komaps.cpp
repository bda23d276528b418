#include "iup/komaps.h"

std::map<const void*, Ihandle*>* s_wndlookup = nullptr;
std::set<Ihandle*>* s_livehandles = nullptr;
std::map<Ihandle*, KoAnimation>* s_animations = nullptr;

void koCreateMaps() {
  if (!s_wndlookup) s_wndlookup = new std::map<const void*, Ihandle*>;
  if (!s_livehandles) s_livehandles = new std::set<Ihandle*>;
  if (!s_animations) s_animations = new std::map<Ihandle*, KoAnimation>;
}

void koDestroyMaps() {
  delete s_wndlookup;
  s_wndlookup = nullptr;
  delete s_livehandles;
  s_livehandles = nullptr;
  delete s_animations;
  s_animations = nullptr;
}

size_t koForgetHandle(Ihandle* element) { return s_livehandles ? s_livehandles->erase(element) : 0; }

Ihandle* koFindElement(const void* widgetId) {
  if (!s_wndlookup) return nullptr;
  auto found = s_wndlookup->find(widgetId);
  return found == s_wndlookup->end() ? nullptr : found->second;
}

bool koIsLiveHandle(const Ihandle* element) {
  return s_livehandles && s_livehandles->count(const_cast<Ihandle*>(element)) != 0;
}
