/*
 * Hosts a map inside a window and turns what the map reports into callbacks on the linked element.
 * Position and size go down to the map, and so do the gamepad's confirm keys; clicks, hovers and
 * item changes come back through HandleCommand, which checks that the map sent them. Once Detach
 * has cleared the link, the window still lays itself out and handles keys but raises no callbacks.
 */
#include "iuplua5/gkiupnavmap.h"

#include <string>

#include "gk/widgets/lastinput.h"
#include "iup/iup.h"
#include "iup/koevents.h"

GKiupNavmap::GKiupNavmap(NavmapLink* link)
    : GKWnd(nullptr, nullptr, kKind, WNDFLAG_SHOWN | WNDFLAG_TABSTOP), m_link(link), m_map(this, this) {}

GKiupNavmap::~GKiupNavmap() = default;

void GKiupNavmap::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  m_map.SetPosition(newX, newY);
}

void GKiupNavmap::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  // Uses the window's stored position, so a resize also lines the map up with the window again.
  m_map.SetPosition(x, y);
  m_map.SetSize(newWidth, newHeight);
}

void GKiupNavmap::CallRegistered(const char* name) {
  if (!m_link) return;
  // The name is looked up among the functions registered with IUP, not on the element; an
  // unregistered one is skipped.
  if (Icallback cb = IupGetFunction(name)) cb(m_link->element, {});
}

CmdTarget* GKiupNavmap::SetFocus() {
  CallRegistered("navmap_getfocus_cb");
  return GKWnd::SetFocus();
}

void GKiupNavmap::OnKillFocus() { CallRegistered("navmap_killfocus_cb"); }

int GKiupNavmap::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  // The map hands keys it does not take back up here: only the first pass
  // goes down to it.
  if (pressed && (key == KEY_PAD_A || key == KEY_PAD_ENTER) && !m_inMapKey) {
    // Set only for the length of the call: a key the map passes back up meanwhile reaches GKWnd
    // instead of going down again without end.
    m_inMapKey = true;
    const int taken = m_map.HandleKey(key, pressed, mods);
    m_inMapKey = false;
    return taken;
  }
  return GKWnd::HandleKey(key, pressed, mods);
}

void GKiupNavmap::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  if (koControlPassOn(this, code, data)) return;
  if (sender != m_map.id || !m_link || !data) return;
  Ihandle* e = m_link->element;
  const int32_t key = data->words[0];
  switch (code) {
    case GKMapControl::kCmdClick:
    case GKMapControl::kCmdDoubleClick: {
      int32_t flags = g_last_input.mouseCode | g_last_input.keyModifiers;
      if (data->words[1] == KEY_PAD_A) flags |= kPadClickFlag;
      if (code == GKMapControl::kCmdDoubleClick) flags |= kDoubleClickFlag;
      char status[kKoButtonStatusLength + 1];
      koButtonStatus(status, flags);
      koControlRaise(e, "CLICK_CB", {Ivalue::Int(key), Ivalue::String(status)});
      return;
    }
    case GKMapControl::kCmdHover: {
      // A copy: the callback may load another map.
      const MapItem* item = m_map.FindItem(static_cast<uint32_t>(key));
      const std::string desc = item ? item->desc : std::string();
      // An unknown item gives a null string, an item without description an empty one.
      koControlRaise(e, "MOUSEOVER_CB", {Ivalue::Int(key), Ivalue::String(item ? desc.c_str() : nullptr)});
      return;
    }
    case GKMapControl::kCmdEnterItem:
      // The number is split in base 16: 35 is raised as 3 and 2.
      koControlRaiseFound(e, "ENTERITEM_CB", {Ivalue::Int(key % 16), Ivalue::Int(key / 16)});
      return;
    case GKMapControl::kCmdLeaveItem:
      koControlRaiseFound(e, "LEAVEITEM_CB", {Ivalue::Int(key % 16), Ivalue::Int(key / 16)});
      return;
    default:
      return;
  }
}
