#pragma once
// The base of every 2-D widget: a node of the window tree in virtual-screen
// coordinates (absolute, y down), a scene object that can be posted and
// drawn, and a command target. Windows keep their clip rectangle (the part
// of them inside every ancestor) up to date on move, resize and layout, so
// hit tests and quad clipping need no transforms.
#include <cstdint>

#include "gk/scene/gkobject.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/wndtypes.h"

class GKGL;
class GKListBox;

class GKWnd : public GKObject, public CmdTarget {
 public:
  // Appended as the parent's last child when a parent is given; shown
  // (0x8 is added to the flags).
  GKWnd(CmdTarget* owner, GKWnd* parent, uint8_t kind, uint32_t flags);
  // Unlinks it from its parent and from its children (who live on without a
  // parent), and forgets it in every dialog and list of the toolkit, a
  // dialog's hover of it and a list box's row holding it included; no leave
  // is sent.
  ~GKWnd() override;

  // ---- GKObject slots.
  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  // Draws the children when the window and its ancestors are shown.
  void Draw(GKGL* gl) override;

  // ---- The window's own slots.
  virtual void SetFlags(uint32_t word) { flags = word; }
  virtual void Show(bool on);
  virtual void Disable(bool on);
  // Each child's clip rectangle again, then the child's own layout.
  virtual void UpdateLayout();
  // Moves the window and its children by the same offset.
  virtual void SetPosition(float x, float y);
  virtual void SetSize(float width, float height);
  virtual void GetPosition(float* outX, float* outY);
  virtual void GetSize(float* outWidth, float* outHeight);
  // A float or 32-bit integer at value for number properties, a const char*
  // for strings, a pointer to four floats for colours. Unknown ids are
  // ignored on set and answered with WNDPROPTYPE_NONE on get.
  virtual void SetProperty(int32_t property, const void* value);
  virtual int32_t GetProperty(int32_t property, void* out);
  // Shown with its ancestors, x0 <= x < x0 + width, y0 <= y < y0 + height,
  // and inside the clip rectangle (closed bounds).
  virtual bool HitTest(float x, float y);
  // The shown children, first to last (later ones lie above).
  virtual void DrawChildren(GKGL* gl);
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();

  // ---- CmdTarget slots.
  // 139-144 and 169 climb to the parent with this window's id; others drop.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  // Characters belong to edits only: others drop them with a debug line.
  int HandleChar(int32_t code) override;
  // A pressed key matching a shown, enabled child's hotkey goes to that
  // child; otherwise the key climbs to the parent.
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;

  // ---- Tree and geometry.
  // A cell of a list box's rows that another window takes leaves the rows.
  void AddChild(GKWnd* child);
  void RemoveChild(GKWnd* child);
  void UpdateClipRect();
  // The deepest shown, enabled window under the point, or null.
  GKWnd* FindWindowAt(float x, float y);
  // The children under the point, topmost first, then the window itself.
  int RouteMouseButton(int32_t code, float x, float y, int32_t mods);
  // Properties 5 and 6; red, green and blue go from sRGB to linear while
  // the renderer lights in linear colour.
  void SetFgColor(const float rgba[4]);
  void SetBgColor(const float rgba[4]);

  bool IsShown() const { return (flags & WNDFLAG_SHOWN) != 0; }
  bool IsEnabled() const { return (flags & WNDFLAG_DISABLED) == 0; }
  bool ClipIsEmpty() const { return clip[0] > clip[2] || clip[1] > clip[3]; }
  // Whether the window is this one or lies in its subtree.
  bool Contains(const GKWnd* window) const;
  // Gives a hotkey to the window. A window that does not take its own
  // hotkey passes it up, and its ancestors would hand it straight back: a
  // window already receiving one is skipped by every hotkey search.
  static int DeliverHotkey(GKWnd* window, int32_t key, int32_t pressed, int32_t mods);
  static bool IsReceivingHotkey(const GKWnd* window);

  GKWnd* parent = nullptr;
  GKWnd* firstChild = nullptr;
  GKWnd* lastChild = nullptr;
  GKWnd* prevSibling = nullptr;
  GKWnd* nextSibling = nullptr;
  uint32_t flags = 0;
  int32_t hotkey = 0;
  uint8_t kind = 0;
  uint8_t atomic = 0;
  uint8_t mouseOver = 0;
  float clip[4] = {0, 0, 0, 0};  // left, top, right, bottom
  // The list box whose rows hold the window as a cell, null when none: a
  // window is a cell of one list at a time, in one place, and leaves it
  // when it goes (GKListBox).
  GKListBox* cellOf = nullptr;
  float x = 0, y = 0, width = 0, height = 0;
  // The loop generation the window was made in (windowdisposal.h): whether
  // a frame outside a nested loop may still run it.
  const uint64_t born;

 private:
  void Link(GKWnd* child);
  void Unlink(GKWnd* child);
};

// Clips the quad (x0, y0)-(x1, y1) with texture rectangle (u0, v0)-(u1, v1)
// to clip (left, top, right, bottom), cutting the texture rectangle in
// proportion; writes the corners top-left, top-right, bottom-right,
// bottom-left (three floats each, z 0) and their texture points. False when
// nothing is left (the caller drops the quad).
bool ClipQuad(float* positions, float* texcoords, float x0, float y0, float x1, float y1, float u0, float v0,
              float u1, float v1, const float* clip);

// As ClipQuad, with the corners in strip order (top-left, top-right,
// bottom-left, bottom-right) and the texture turned by the orientation:
// 0 as is, 1 mirrored, 2 a quarter turn clockwise, 3 a half turn, 4 a
// quarter turn counter-clockwise. Above 4 the texture points are not
// written.
bool ClipOrientedQuad(float* positions, float* texcoords, float x0, float y0, float x1, float y1, float u0,
                      float v0, float u1, float v1, const float* clip, int32_t orientation);
