#pragma once
// The window of a toolkit dialog: a top-level window that draws its own
// decorations (background, title bar with its text, close button, four
// border strips, menu bar), moves by its title bar and resizes by its
// borders (the element is laid out again afterwards), can be placed in 3-D
// in the world or in front of the camera, and is the command target of every
// widget inside it. Game thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/ihandle.h"

class GKMenu;

// Style bits of a dialog window's flag word.
enum KoDialogStyle : uint32_t {
  KODLG_BORDER = 0x20,
  KODLG_MENUBOX = 0x10000,
  KODLG_MAXBOX = 0x20000,
  KODLG_MINBOX = 0x40000,
  KODLG_RESIZE = 0x80000,
  KODLG_PLAIN = 0x100000,
  KODLG_CHILDCAPTION = 0x200000,
  KODLG_CAPTION = 0x400000,
  KODLG_MODAL = 0x800000,
  KODLG_TOPMOST = 0x10000000,
  KODLG_WANTPAN = 0x80000000,
};

// A rotation (rows: right, up, view direction) and a world position.
struct KoViewTransform {
  Matrix3 rotation = Matrix3::Identity();
  Float3 position;
};
// The frame's view camera and, in VR mode, the reference transform; the
// frame renderer records both every frame. Dialogs placed in 3-D read them.
extern KoViewTransform g_koViewCamera;
extern KoViewTransform g_koVRReference;

class GiupDialog : public GDialog {
 public:
  // The driver option a 3-D placed dialog switches while it draws.
  static constexpr int32_t kDriverOption3D = 26;

  GiupDialog(const char* title, uint32_t style, GKMenu* menu, CmdTarget* owner);
  ~GiupDialog() override;

  float BorderThickness() const;
  float TitleHeight() const { return m_title ? lineHeight : 0.0f; }
  float MenuHeight() const;
  GKMenu* Menu() const;
  // The menu element whose bar this window shows (the one mapped for it),
  // null when it has none or the element went.
  Ihandle* MenuElement() const { return m_menuElement.Get(); }
  void SetMenuElement(Ihandle* menu);
  // The bar goes on its own (its element is being destroyed): the window
  // forgets it and the element, and lays its decorations out without it.
  void DropMenu(const GKWnd* bar);
  CTextDraw* Title() const { return m_title.get(); }
  GKButton* CloseButton() const { return m_close.get(); }
  int IconCount() const { return static_cast<int>(m_icons.size()); }
  GKIcon* Icon(int i) const { return m_icons[static_cast<size_t>(i)].get(); }

  // ---- Window slots.
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnHide() override;

  // ---- CmdTarget slots.
  // Every widget inside the dialog reports here: its commands become the
  // callbacks of its element (koevents.h).
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  // Enter and Escape (and the gamepad's confirm and back keys) press the
  // default buttons, then the dialog's "K_ANY" has the key, then the focus
  // keys of the engine dialog.
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  // "GETFOCUS_CB", then the focus moves on to the element that last had it
  // inside the dialog.
  CmdTarget* SetFocus() override;
  void OnKillFocus() override;

  Float3 position3D;
  Float3 anchorOffset3D;
  Float3 scale3D;
  Quat orientation3D;
  int32_t mode3D = 0;
  float popupDepth = 0;
  int32_t alignment3D = 0;
  int32_t dragMode = 0;
  float pressPoint[2] = {0, 0};
  float startRect[4] = {0, 0, 0, 0};
  float lineHeight = 16;

 private:
  void PlaceDecorations(bool sizes);
  void AlignmentOffset(float* ox, float* oy) const;
  int RayHit(float* block);

  // The bar: made for the menu element, which may take it away (DropMenu).
  CmdTargetRefTo<GKMenu> m_menu;
  ElementRef m_menuElement;
  WindowPtr<CTextDraw> m_title;
  WindowPtr<GKButton> m_close;
  std::vector<WindowPtr<GKIcon>> m_icons;
};

// Creates and registers the window of a dialog element.
void koCreateDialog(Ihandle* element);
// Maps the element named by the dialog's MENU with the dialog as its parent;
// its menu widget, or null; *mapped (when given) the menu element. Only a
// menu that is nobody's (no parent, not mapped) is taken: any other element
// named is refused with a logged line, and the dialog has no menu.
GKMenu* koMapDialogMenu(Ihandle* dialog, Ihandle** mapped = nullptr);
// The base rotation (+z onto -y) times the quaternion.
void koSetDialogOrientation(GiupDialog* window, const Quat& q);
// After a user resize: RASTERSIZE is the client size, SIZE goes, and the
// element is laid out and placed again.
void koDialogResized(GiupDialog* window);
// 3DALIGNMENT's code.
int32_t koAlignment3DCode(const char* value);
