#pragma once
// The engine's grid container: rows whose cells are windows the caller owns
// (labels, icons, edits, buttons), an optional header of column buttons, a
// vertical and a horizontal scroll bar, a skinned frame and border lines. It
// draws no text itself: it places, clips and scrolls the cells and turns
// clicks into row and column commands for its owner. Rows are re-placed
// lazily, before the next draw after anything changed.
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gkscrollbar.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"

class GKGL;

// The block of WNDPROP_ROWDATA: set stores data into the row; get reads the
// row and writes the row's data (null for a row out of range).
struct ListRowDataBlock {
  void* data = nullptr;
  int32_t row = 0;
  int32_t unused = 0;
};

class GKListBox : public GKWnd {
 public:
  static constexpr uint32_t kInitialFlags = WNDFLAG_LIST | WNDFLAG_BORDER | WNDFLAG_SHOWN | WNDFLAG_TABSTOP;
  static constexpr int32_t kRowGrowth = 10;
  static constexpr float kColumnSpacing = 5;
  static constexpr float kHeaderHeight = 14;
  // A press further than this from the press point starts a row drag.
  static constexpr float kDragDistance = 5;
  static constexpr int32_t kHeaderStyle = 128;
  static constexpr int32_t kDoubleClick = 0x800000;

  struct Row {
    void* data = nullptr;
    // A slot per column (null for an empty cell) up to the row's last cell
    // at least and never past the last column: the slots after them are
    // empty and not kept, so a row of one cell in a wide grid is one slot.
    std::vector<GKWnd*> items;
    float height = 0;
    int32_t cells = 0;  // the items that are not null
  };
  struct Column {
    float width = 0;
    WindowPtr<GKButton> header;
    int32_t cells = 0;  // the rows in use whose item here is not null
  };

  GKListBox(CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  GKListBox(const GKListBox&) = delete;
  GKListBox& operator=(const GKListBox&) = delete;
  ~GKListBox() override;

  // ---- Rows and columns. Cells stay the caller's: removal only detaches.
  // A window is a cell in one place of one list at a time: put in another
  // place or another list it leaves the first, and a window that goes or
  // that another window takes as its child leaves the rows (LeaveRows).
  // -1 without a window; a negative index inserts at the top, one at or past
  // the count appends.
  int32_t InsertRow(GKWnd* window, int32_t index);
  // The new row count, -1 out of range.
  int32_t DeleteRow(int32_t index);
  // Up to count rows from the index on, with one move of the rows after
  // them; the new row count, -1 out of range.
  int32_t DeleteRows(int32_t index, int32_t count);
  void SetCell(GKWnd* window, int32_t row, int32_t column);
  void ClearRows();
  // Empties the slots that hold the window without touching the window
  // itself: its owner calls it while the window is being destroyed.
  void ForgetCell(const GKWnd* window);
  // The window stops being a cell of the list that holds it, if any. Called
  // while the window goes (its destructor, its disposal) and when another
  // window takes it: the list keeps no pointer to it afterwards.
  static void LeaveRows(GKWnd* window);
  int32_t InsertColumn(int32_t index, float columnWidth);
  // Count columns of that width at the index (appended when it is out of
  // range), in one move per row; the index.
  int32_t InsertColumns(int32_t index, int32_t count, float columnWidth);
  int32_t DeleteColumn(int32_t index);
  // Up to count columns from the index on, in one move per row; the index,
  // -1 out of range.
  int32_t DeleteColumns(int32_t index, int32_t count);
  void SetColumnWidth(int32_t index, float columnWidth);
  void SetColumnTitle(int32_t index, const char* title);
  void SetHeaderHeight(float newHeight);
  void SetFontSize(float size);
  void SetBorderColor(const float rgba[4]);
  void SetSegmented(const float fractions[4]);

  // -2 over the vertical bar, -3 over the shown horizontal bar, -1 outside
  // the rows.
  int32_t RowAt(float px, float py);
  // The column whose cell holds the point, 0 when none does.
  int32_t ColumnAt(int32_t row, float px, float py);
  float GetRowHeight(int32_t row);
  void ScrollToCell(int32_t row, int32_t column);
  void ScrollRectIntoView(float x0, float y0, float x1, float y1);
  void SetVScroll(float v);
  void SetHScroll(float h);
  void SetScroll(float v, float h);

  void Layout(float lx, float ly, float lw, float lh);
  void LayoutRows();

  int32_t RowCount() const { return m_rowCount; }
  int32_t RowCapacity() const { return static_cast<int32_t>(m_rows.size()); }
  int32_t ColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
  const Row& RowEntry(int32_t row) const { return m_rows[static_cast<size_t>(row)]; }
  const Column& ColumnEntry(int32_t column) const { return m_columns[static_cast<size_t>(column)]; }
  GKWnd* Cell(int32_t row, int32_t column) const;
  // How many cells the row holds in count columns from the column on (all
  // of them by default; the part in range, 0 for a row out of range), and
  // how many all the rows hold there: a large grid is mostly empty slots,
  // which a walk over its cells passes by.
  int32_t CellsInRow(int32_t row, int32_t column = 0, int32_t count = INT32_MAX) const;
  int64_t CellsInColumns(int32_t column, int32_t count) const;
  float VScroll() const { return m_vScroll; }
  float HScroll() const { return m_hScroll; }
  float VRange() const { return m_vRange; }
  float HRange() const { return m_hRange; }
  bool LayoutDirty() const { return m_layoutDirty != 0; }
  bool Busy() const { return m_busy != 0; }

  GKSegmentedIcon* Frame() const { return m_frame.get(); }
  GKIcon* VBacking() const { return m_vBacking.get(); }
  GKIcon* HBacking() const { return m_hBacking.get(); }
  GKScrollBar* VBar() const { return m_vBar.get(); }
  GKScrollBar* HBar() const { return m_hBar.get(); }
  GKWnd* HeaderBox() const { return m_headerBox.get(); }
  GKWnd* Viewport() const { return m_viewport.get(); }
  GKWnd* Container() const { return m_container.get(); }
  GK2DLine* BorderLine(int i) const { return m_lines[static_cast<size_t>(i)].get(); }

  // ---- Window slots.
  void Draw(GKGL* gl) override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  void OnMouseLeave() override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  float columnSpacing = kColumnSpacing;
  // Inset of header and rows inside the frame; the toolkit layer writes them.
  float marginX = 0, marginY = 0;
  float headerHeight = kHeaderHeight;
  float shownHeaderHeight = 0;
  float fontSize = 16;
  float headerTextColor[4] = {1, 1, 1, 1};

 protected:
  // What the list does with the rows of a cell that leaves it (the window
  // no longer names the list): its slots are emptied. It must not read the
  // window beyond its window members, which may be all that is left of it.
  virtual void LoseCell(GKWnd* window);
  // The window becomes the list's cell: out of any other place, into the
  // container.
  void TakeCell(GKWnd* window);
  // The cell is no longer the list's: out of the container.
  void ReleaseCell(GKWnd* window);
  float Border() const { return (flags & WNDFLAG_BORDER) ? 1.0f : 0.0f; }
  // Passes one event to a child with the busy flag set around it.
  int PassButton(GKWnd* target, int32_t code, float px, float py, int32_t mods);
  // Hands a scrolling key to the vertical bar. A key the bar does not take
  // climbs from the bar to its parent, this list box: while the bar has it,
  // PassingKey is true and the key goes on as any other key.
  int PassKeyToBar(int32_t key, int32_t pressed, int32_t mods);
  bool PassingKey() const { return m_passingKey != 0; }
  void PlaceHeaderButtons(int32_t from);
  void NumberHeaders(int32_t from);
  // A slot of a row in use got a cell (change 1) or lost one (-1).
  void CountCell(Row& row, size_t column, int32_t change) {
    row.cells += change;
    m_columns[column].cells += change;
  }
  // A header button's width: its column's and the spacing before the cells.
  float HeaderWidth(const Column& column) const { return column.width + columnSpacing; }
  void Scroll(bool horizontal, float by);
  void DrawOverlay(GKGL* gl, GKWnd* part);

  // The row's slot of the column: empty past the slots it keeps.
  static GKWnd* Slot(const Row& row, int32_t column) {
    return column >= 0 && static_cast<size_t>(column) < row.items.size() ? row.items[static_cast<size_t>(column)]
                                                                          : nullptr;
  }

  // Grows by kRowGrowth and never shrinks. Only the rows in use follow the
  // column changes: a free entry's cell array is sized when it is reused.
  std::vector<Row> m_rows;
  int32_t m_rowCount = 0;
  std::vector<Column> m_columns;
  float m_vScroll = 0, m_hScroll = 0;
  float m_vRange = 0, m_hRange = 0;
  float m_contentWidth = 0;
  uint8_t m_busy = 0;
  uint8_t m_passingKey = 0;
  uint8_t m_layoutDirty = 0;
  uint8_t m_linesAttached = 0;
  float m_pressPoint[2] = {0, 0};

  WindowPtr<GKSegmentedIcon> m_frame;
  WindowPtr<GKIcon> m_vBacking;
  WindowPtr<GKIcon> m_hBacking;
  WindowPtr<GKScrollBar> m_vBar;
  WindowPtr<GKScrollBar> m_hBar;
  WindowPtr<GKWnd> m_headerBox;
  WindowPtr<GKWnd> m_viewport;
  WindowPtr<GKWnd> m_container;
  std::array<WindowPtr<GK2DLine>, 4> m_lines;
};
