#pragma once
// The widget of a toolkit "menu" element: a menu bar inside a dialog, or a
// vertical popup or submenu, with rows of labels, check boxes, submenu
// arrows and separators. A chosen item reaches the owner as command 1337
// with the item element; a menu without owner calls the item's ACTION
// itself. A row names its element and the submenu widget it opens, neither
// of which it owns, by references their destruction clears: a submenu's
// widget may be given another owner (iup.SetOwner) and go first, telling
// only that owner. Game thread only.
#include <cstdint>
#include <list>
#include <memory>

#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/windowdisposal.h"
#include "gk/widgets/wndtypes.h"
#include "iup/elementref.h"
#include "iup/ihandle.h"

class GKMenu : public GKIcon {
 public:
  // Row flags.
  static constexpr int32_t kSubmenuRow = 256;
  static constexpr int32_t kSeparatorRow = 512;
  static constexpr int32_t kItemRow = 1024;
  static constexpr int32_t kDisabledRow = 16;

  struct Row {
    WindowPtr<GKLabel> label;
    ElementRef element;
    int32_t number = 0;
    int32_t checked = 0;
    bool separator = false;
    CmdTargetRefTo<GKMenu> submenu;
    WindowPtr<GKButton> check;
    WindowPtr<GKLabel> arrow;
  };

  GKMenu();
  ~GKMenu() override;

  // Vertical and bar forms of adding a row.
  void AddItem(Ihandle* element, int32_t rowFlags, int32_t number, const char* title, GKMenu* submenu);
  void AddBarItem(Ihandle* element, int32_t rowFlags, int32_t number, const char* title, GKMenu* submenu);
  void SetHorizontal(int32_t flag);
  GKLabel* FindRowLabel(int32_t number);
  void SetRowActive(int32_t number, bool active);
  // The same for the row of the element (a submenu's row has no number).
  void SetElementRowActive(const Ihandle* element, bool active);
  void SetRowChecked(int32_t number, int32_t checked);
  virtual void Close();
  // A submenu being deleted leaves its row (and its open state).
  void ForgetSubmenu(const GKMenu* submenu);
  // The element's rows go (it left the menu): none of them is chosen,
  // opened or highlighted afterwards.
  void RemoveRowsOf(const Ihandle* element);

  const std::list<Row>& Rows() const { return m_rows; }
  int32_t Horizontal() const { return m_horizontal; }
  GKMenu* OpenSubmenu() const { return m_open ? m_open->submenu.get() : nullptr; }

  // ---- Window slots. A vertical menu's size is its labels' width; it grows
  // by the check and arrow columns.
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  float lineHeight = 16;
  float widest = 0;

 private:
  Row* RowAt(float px, float py);
  Row* FindRow(int32_t number);
  void SetActive(Row* row, bool active);
  void Highlight(Row* row);
  void OpenRow(Row* row);
  void CloseSubmenu();
  void LayoutVertical(float labelWidth);
  void LayoutBar(float barWidth);
  void Choose(const ElementRef& item);
  Row* MakeRow(Ihandle* element, int32_t rowFlags, int32_t number, const char* title, GKMenu* submenu);

  std::list<Row> m_rows;
  int32_t m_horizontal = 0;
  Row* m_open = nullptr;
  GKLabel* m_highlighted = nullptr;
};

// Command 1337 names the chosen item by reference: an item destroyed after
// the command set out, or an element made later at its address, is never
// chosen. The item, or null.
void koSetMenuItem(CmdData* data, const Ihandle* item);
Ihandle* koMenuItem(const CmdData* data);

// A new vertical menu widget for the menu element, filled from its children;
// a widget it had goes first.
GKMenu* koCreateMenu(Ihandle* menu);
// The widget made for the menu element goes, and every element and dialog
// window naming it forgets it; nothing for a menu without one, or one that
// shows its first child's widget as a row of another menu.
void koDropMenuWidget(Ihandle* menu);
// The same forgetting without the disposal, for a widget already gone (a
// bar that went with its dialog's window): the widget, or null when there
// was nothing to forget.
GKWnd* koForgetMenuWidget(Ihandle* menu);
// Numbers the menu and its children and adds their rows.
void koFillMenu(Ihandle* menu);
