#pragma once
// A top-level window of the toolkit: hidden when made, kept in the dialog
// z-order (dialoglists.h) while shown. It carries the hotkeys of its
// windows, the window that gets the focus when it is activated, the window
// under the pointer, and a draw offset; it moves the focus on Tab, gamepad
// shoulder and D-pad keys and arrow keys.
#include <cstdint>
#include <map>
#include <set>

#include "gk/widgets/gkwnd.h"

class GDialog : public GKWnd {
 public:
  GDialog(CmdTarget* owner, GKWnd* parent);
  // Unlinks from the parent and deletes every owned window but itself.
  ~GDialog() override;

  // Draws the children when visible, moved by the offset.
  void Draw(GKGL* gl) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  // Hover follows the pointer; a move over a dialog is always taken.
  int HandleMouseMove(float x, float y, int32_t mods) override;
  // Offers the button to the deepest window under the pointer.
  int HandleMouseButton(int32_t code, float x, float y, int32_t mods) override;
  virtual void OnShow() {}
  virtual void OnHide() {}

  // Focus to the saved focus window (or the dialog), shown, hover ended.
  void Activate();
  // Off the overlay post list; hidden (focus back to the parent when the
  // dialog held it); hover ended.
  void Deactivate();
  void EndHover();
  void RemoveHotkeysOf(GKWnd* window);
  // Drops every reference this dialog keeps to the window.
  void Forget(GKWnd* window);

  // Focus navigation among the dialog's windows.
  GKWnd* NextTabStop(GKWnd* from);
  GKWnd* PrevTabStop(GKWnd* from);
  GKWnd* FindArrowTarget(GKWnd* from, bool forward);

  std::multimap<int32_t, GKWnd*> hotkeys;
  std::set<GKWnd*> ownedWindows;
  GKWnd* savedFocus = nullptr;
  GKWnd* hovered = nullptr;
  float offsetX = 0, offsetY = 0;
  bool postedOnOverlay = false;
};

// Tab stops: shown with their ancestors, enabled, flag 0x1. The first (or
// last) one in tree order from the window over its following (or previous)
// siblings; atomic windows are not entered.
GKWnd* FirstTabStop(GKWnd* window);
GKWnd* LastTabStop(GKWnd* window);
