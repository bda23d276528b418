/*
 * Arranges windows owned by the caller as the cells of a scrolling table with header buttons,
 * scroll bars and border lines. Rows hold slot arrays that may be shorter than the column list,
 * and cell counts per row and column let walks stop early, so slots, counts and cellOf must change
 * together. Edits mark the layout dirty; the next Draw runs LayoutRows, which places the cells and
 * sets the scroll ranges. Bar commands arrive in HandleCommand and end in SetScroll. Mouse buttons
 * try the bars, the headers, then the cells, and clicks no cell takes are reported to the owner.
 */
#include "gk/widgets/gklistbox.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "gk/inifile.h"
#include "gk/widgets/propertyvalue.h"
#include "include/gkgl.h"

using widgetprop::ReadFloat;
using widgetprop::ReadInt;

namespace {

constexpr float kBackgroundGrey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
constexpr float kLineColour[4] = {42 / 255.0f, 78 / 255.0f, 85 / 255.0f, 1.0f};
constexpr uint32_t kAdditive = 3;

void Place(GKWnd* w, float px, float py) { w->SetPosition(px, py); }

void Resize(GKWnd* w, float sw, float sh) { w->SetSize(sw, sh); }

void ShowPart(GKWnd* w, bool on) {
  if (w->IsShown() != on) w->Show(on);
}

// The window under the point inside a cell: an atomic cell answers for
// itself, any other by its deepest child there.
GKWnd* CellTarget(GKWnd* cell, float px, float py) {
  if (!cell) return nullptr;
  if (cell->atomic) return cell->HitTest(px, py) ? cell : nullptr;
  return cell->FindWindowAt(px, py);
}

}  // namespace

GKListBox::GKListBox(CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_LIST, kInitialFlags), fontSize(g_default_scrollbar_width) {
  // Children are drawn in sibling order, so the frame, made first, lies under the bars, the header
  // box and the viewport.
  m_frame = MakeWindow<GKSegmentedIcon>(nullptr, this, this);
  const float halves[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  std::memcpy(m_frame->slices, halves, sizeof halves);
  m_vBacking = MakeWindow<GKIcon>(nullptr, this, this);
  m_hBacking = MakeWindow<GKIcon>(nullptr, this, this);
  m_hBacking->Show(false);
  m_vBar = MakeWindow<GKScrollBar>(this, this);
  m_hBar = MakeWindow<GKScrollBar>(this, this);
  m_hBar->horizontal = 1;
  m_hBar->Show(false);
  m_vBar->flags &= ~static_cast<uint32_t>(WNDFLAG_TABSTOP);
  m_hBar->flags &= ~static_cast<uint32_t>(WNDFLAG_TABSTOP);
  m_headerBox = MakeWindow<GKWnd>(this, this, WNDKIND_SEGMENTED, WNDFLAG_SHOWN);
  m_viewport = MakeWindow<GKWnd>(this, this, WNDKIND_SEGMENTED, WNDFLAG_SHOWN);
  // The container is the viewport's child: scrolling moves it inside the viewport, which stays
  // where it is.
  m_container = MakeWindow<GKWnd>(this, m_viewport.get(), WNDKIND_SEGMENTED, WNDFLAG_SHOWN);
  if (flags & WNDFLAG_BORDER) {
    // The four lines are made together or not at all, which is why later code tests only
    // m_lines[0] before placing or detaching them.
    for (auto& line : m_lines) {
      line = MakeWindow<GK2DLine>(false, this, this);
      std::memcpy(line->colour, kLineColour, sizeof kLineColour);
    }
    m_linesAttached = 1;
  }
  m_frame->SetBgColor(kBackgroundGrey);
  m_vBacking->SetBgColor(kBackgroundGrey);
  m_hBacking->SetBgColor(kBackgroundGrey);
  // InsertRow refuses a list without columns, so one untitled column is there from the start.
  m_columns.resize(1);
  LayoutRows();
}

GKListBox::~GKListBox() {
  if (CaptureTarget == this) ReleaseCapture();
  for (auto& line : m_lines) line.reset();
  for (Column& c : m_columns) {
    if (c.header) m_headerBox->RemoveChild(c.header.get());
    c.header.reset();
  }
  m_columns.clear();
  // The cells are the caller's: they only leave the container. Free
  // entries hold none.
  for (int32_t i = 0; i < m_rowCount; ++i) {
    Row& r = m_rows[static_cast<size_t>(i)];
    for (GKWnd*& cell : r.items) {
      if (r.cells == 0) break;
      if (cell && cell->cellOf == this) cell->cellOf = nullptr;
      if (cell && cell->parent == m_container.get()) m_container->RemoveChild(cell);
      if (cell) --r.cells;
      cell = nullptr;
    }
  }
  m_rows.clear();
  // The container goes before the viewport that is its parent, and only after the caller's windows
  // have left it.
  m_container.reset();
  m_viewport.reset();
  m_headerBox.reset();
  m_hBar.reset();
  m_vBar.reset();
  m_hBacking.reset();
  m_vBacking.reset();
  m_frame.reset();
}

GKWnd* GKListBox::Cell(int32_t row, int32_t column) const {
  if (row < 0 || row >= m_rowCount || column >= ColumnCount()) return nullptr;
  return Slot(m_rows[static_cast<size_t>(row)], column);
}

namespace {

// The row's cells in count slots from the column on: counted there, or as
// the row's cells less those outside when that is the shorter walk (a range
// of all columns but the first costs one slot).
int32_t CellsBetween(const GKListBox::Row& row, int64_t column, int64_t count) {
  const auto size = static_cast<int64_t>(row.items.size());
  // The row may have fewer slots than the range asks for, so both ends are cut to what it holds.
  // The sums are 64-bit, so a column plus a huge count cannot overflow.
  const int64_t first = std::clamp<int64_t>(column, 0, size);
  const int64_t end = std::clamp<int64_t>(column + std::max<int64_t>(count, 0), first, size);
  if (row.cells == 0 || first == end) return 0;
  const auto held = [&row](int64_t from, int64_t to) {
    int32_t n = 0;
    for (int64_t i = from; i < to; ++i) n += row.items[static_cast<size_t>(i)] ? 1 : 0;
    return n;
  };
  // With 10 slots, columns 1 to 9 are nine slots against one outside, so slot 0 alone is looked at
  // and taken off the row's count.
  if (end - first <= size - (end - first)) return held(first, end);
  return row.cells - held(0, first) - held(end, size);
}

}  // namespace

int32_t GKListBox::CellsInRow(int32_t row, int32_t column, int32_t count) const {
  return row >= 0 && row < m_rowCount ? CellsBetween(m_rows[static_cast<size_t>(row)], column, count) : 0;
}

int64_t GKListBox::CellsInColumns(int32_t column, int32_t count) const {
  const int64_t first = std::max(column, 0);
  const int64_t end = std::min<int64_t>(int64_t{column} + std::max(count, 0), ColumnCount());
  int64_t cells = 0;
  for (int64_t c = first; c < end; ++c) cells += m_columns[static_cast<size_t>(c)].cells;
  return cells;
}

// ---- Rows and columns.

namespace {

// Takes the window into the container: detached from a former parent,
// shown, the container's last child.
void Adopt(GKWnd* container, GKWnd* window) {
  if (window->parent) window->parent->RemoveChild(window);
  window->Show(true);
  container->AddChild(window);
}

}  // namespace

// Works through cellOf, so it finds whichever list holds the window. Only the slot is given up:
// the window's parent is not changed here.
void GKListBox::LeaveRows(GKWnd* window) {
  if (!window) return;
  GKListBox* list = window->cellOf;
  if (!list) return;
  window->cellOf = nullptr;
  list->LoseCell(window);
}

void GKListBox::LoseCell(GKWnd* window) { ForgetCell(window); }

// Leaves the window in the container and marked as this list's, but in no slot: the caller must
// store the pointer and count the cell afterwards.
void GKListBox::TakeCell(GKWnd* window) {
  // One place at a time: a cell put elsewhere moves whole.
  if (window->cellOf == this)
    ForgetCell(window);
  else
    LeaveRows(window);
  Adopt(m_container.get(), window);
  window->cellOf = this;
}

// Lets a window go without destroying it. The slot and the counts are not touched here; the
// callers clear and lower them.
void GKListBox::ReleaseCell(GKWnd* window) {
  if (!window) return;
  if (window->cellOf == this) window->cellOf = nullptr;
  if (window->parent) window->parent->RemoveChild(window);
}

int32_t GKListBox::InsertRow(GKWnd* window, int32_t index) {
  // The window goes to column 0: a list without columns has no place for it,
  // nor has one for a window that holds the list.
  if (!window || m_columns.empty() || window->Contains(this)) return -1;
  // This comes before the new entry is made, because a window already in the list is searched for
  // in the rows and its old slot emptied. The old row stays, without that cell.
  TakeCell(window);
  // Entries of m_rows past m_rowCount are free and get reused. When none is left the array grows,
  // since the rotation below needs one.
  if (m_rowCount == RowCapacity()) m_rows.resize(m_rows.size() + kRowGrowth);
  if (index < 0) index = 0;
  if (index > m_rowCount) index = m_rowCount;
  // The free entry at the end moves to the index. It holds no cell, and
  // the new row's one cell is its first: one slot, in the memory it kept.
  std::rotate(m_rows.begin() + index, m_rows.begin() + m_rowCount, m_rows.begin() + m_rowCount + 1);
  // With rows A B C, a free entry F and index 1 the order is now A F B C. The reference is taken
  // only here, since the resize may have moved the entries.
  Row& row = m_rows[static_cast<size_t>(index)];
  row.data = nullptr;
  row.height = 0;
  row.items.assign(1, window);
  row.cells = 0;
  CountCell(row, 0, 1);
  ++m_rowCount;
  m_layoutDirty = 1;
  return index;
}

int32_t GKListBox::DeleteRow(int32_t index) { return DeleteRows(index, 1); }

// Returns the number of rows left, or -1 for a bad index or count. A range past the end is cut: of
// 10 rows, index 8 with count 5 deletes two and returns 8.
int32_t GKListBox::DeleteRows(int32_t index, int32_t count) {
  if (index < 0 || index >= m_rowCount || count < 1) return -1;
  count = std::min(count, m_rowCount - index);
  for (int32_t r = index; r < index + count; ++r) {
    Row& row = m_rows[static_cast<size_t>(r)];
    // The slots past the row's last cell are empty already.
    for (size_t c = 0; c < row.items.size() && row.cells > 0; ++c) {
      GKWnd*& cell = row.items[c];
      if (!cell) continue;
      ReleaseCell(cell);
      cell = nullptr;
      CountCell(row, c, -1);
    }
    row.data = nullptr;
    row.height = 0;
  }
  // The freed entries go to the end with their cell arrays, as one row's do.
  std::rotate(m_rows.begin() + index, m_rows.begin() + index + count, m_rows.begin() + m_rowCount);
  m_rowCount -= count;
  m_layoutDirty = 1;
  return m_rowCount;
}

// Puts a window into a slot, or with null empties the slot. A different cell that stood there is
// released, not destroyed, and a place outside the table is ignored.
void GKListBox::SetCell(GKWnd* window, int32_t row, int32_t column) {
  if (row < 0 || row >= m_rowCount || column < 0 || column >= ColumnCount()) return;
  if (window && window->Contains(this)) return;
  Row& entry = m_rows[static_cast<size_t>(row)];
  const auto at = static_cast<size_t>(column);
  // Rows grow their slots on demand: in a row with one slot, setting column 3 makes four, and the
  // two between are null. Emptying a slot past the end has nothing to do.
  if (at >= entry.items.size()) {
    if (!window) return;
    entry.items.resize(at + 1, nullptr);
  }
  GKWnd*& slot = entry.items[at];
  if (slot && slot != window) {
    ReleaseCell(slot);
    slot = nullptr;
    CountCell(entry, at, -1);
  }
  // Taking the window empties any slot of this list that held it, this
  // one included.
  if (window) TakeCell(window);
  // Setting a window into the slot it already has counts it out in TakeCell and in again here. A
  // slot that is still held is already counted, so the count does not go up twice.
  if (window && !slot) CountCell(entry, at, 1);
  slot = window;
  m_layoutDirty = 1;
}

void GKListBox::ForgetCell(const GKWnd* window) {
  if (!window) return;
  // Free entries hold no cells; nor do the rows and columns without any. A
  // window is a cell in one slot at most: the walk ends there.
  for (int32_t i = 0; i < m_rowCount; ++i) {
    Row& row = m_rows[static_cast<size_t>(i)];
    for (size_t c = 0; c < row.items.size() && row.cells > 0; ++c) {
      // A row in use has no more slots than the list has columns, so c is a valid column index;
      // SetCell, InsertColumns and DeleteColumns must keep it that way.
      if (m_columns[c].cells == 0 || row.items[c] != window) continue;
      row.items[c] = nullptr;
      CountCell(row, c, -1);
      m_layoutDirty = 1;
      return;
    }
  }
}

// Empties the table in one pass and zeroes the counts instead of lowering them cell by cell. The
// entries and their slot arrays stay for reuse. Unlike DeleteRows, it does not change the windows'
// parent.
void GKListBox::ClearRows() {
  for (int32_t i = 0; i < m_rowCount; ++i) {
    Row& row = m_rows[static_cast<size_t>(i)];
    row.data = nullptr;
    for (GKWnd*& cell : row.items) {
      if (cell && cell->cellOf == this) cell->cellOf = nullptr;
      cell = nullptr;
    }
    row.cells = 0;
  }
  for (Column& c : m_columns) c.cells = 0;
  m_rowCount = 0;
  m_layoutDirty = 1;
}

int32_t GKListBox::InsertColumn(int32_t index, float columnWidth) { return InsertColumns(index, 1, columnWidth); }

int32_t GKListBox::InsertColumns(int32_t index, int32_t count, float columnWidth) {
  // An index outside the list, negative ones included, means the end; the place used is returned.
  if (index < 0 || index > ColumnCount()) index = ColumnCount();
  if (count < 1) return index;
  const auto at = static_cast<size_t>(index), n = static_cast<size_t>(count);
  std::vector<Column> fresh(n);
  for (Column& c : fresh) c.width = columnWidth;
  m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
  // One move per row in use whose slots reach the index: the new columns
  // lie past the slots of the others. Free entries are sized when reused.
  for (int32_t r = 0; r < m_rowCount; ++r) {
    std::vector<GKWnd*>& items = m_rows[static_cast<size_t>(r)].items;
    // Two columns put in at 1 turn the slots a, b, c into a, null, null, b, c; a row with the slot
    // a alone is left as it is.
    if (items.size() > at) items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), n, nullptr);
  }
  NumberHeaders(index);
  PlaceHeaderButtons(index);
  m_layoutDirty = 1;
  return index;
}

int32_t GKListBox::DeleteColumn(int32_t index) { return DeleteColumns(index, 1); }

int32_t GKListBox::DeleteColumns(int32_t index, int32_t count) {
  if (index < 0 || index >= ColumnCount() || count < 1) return -1;
  count = std::min(count, ColumnCount() - index);
  // The cells to let go, row by row: once they are, the rest of the range
  // is empty.
  int64_t held = CellsInColumns(index, count);
  const auto first = m_columns.begin() + index, last = first + count;
  // Each header leaves its box before it is destroyed. The columns' counts vanish with the erase
  // below, which is why held was summed first.
  for (auto c = first; c != last; ++c) {
    if (!c->header) continue;
    m_headerBox->RemoveChild(c->header.get());
    c->header.reset();
  }
  m_columns.erase(first, last);
  const auto at = static_cast<size_t>(index);
  for (int32_t r = 0; r < m_rowCount; ++r) {
    Row& row = m_rows[static_cast<size_t>(r)];
    std::vector<GKWnd*>& items = row.items;
    if (items.size() <= at) continue;
    const size_t end = std::min(at + static_cast<size_t>(count), items.size());
    if (held > 0 && CellsBetween(row, index, count) > 0) {
      for (size_t c = at; c < end; ++c) {
        if (!items[c]) continue;
        ReleaseCell(items[c]);
        // The deleted columns' counts are gone already, so only the row's own count and held go
        // down.
        --row.cells;
        --held;
      }
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at), items.begin() + static_cast<std::ptrdiff_t>(end));
  }
  NumberHeaders(index);
  PlaceHeaderButtons(index);
  m_layoutDirty = 1;
  return index;
}

// A header button's id is its column, which the columns before it moved.
void GKListBox::NumberHeaders(int32_t from) {
  for (int32_t i = from; i < ColumnCount(); ++i) {
    if (m_columns[static_cast<size_t>(i)].header) m_columns[static_cast<size_t>(i)].header->id = static_cast<CmdId>(i);
  }
}

// A header button stands over its column's cells and the spacing before
// them (the cells sit one spacing in from where their column starts), so
// the buttons tile the row as the cells do instead of drifting left of
// them by a spacing per column.
void GKListBox::PlaceHeaderButtons(int32_t from) {
  const float b = Border();
  float hx = x + marginX + b - m_hScroll;
  // The walk starts at column 0 even when only later buttons move, because a button's place is the
  // sum of the widths before it.
  for (int32_t i = 0; i < ColumnCount(); ++i) {
    Column& c = m_columns[static_cast<size_t>(i)];
    if (i >= from && c.header) c.header->SetPosition(hx, y + marginY + b);
    hx += HeaderWidth(c);
  }
}

void GKListBox::SetColumnWidth(int32_t index, float columnWidth) {
  if (index < 0 || index >= ColumnCount()) return;
  Column& c = m_columns[static_cast<size_t>(index)];
  c.width = columnWidth;
  if (c.header) c.header->SetSize(HeaderWidth(c), shownHeaderHeight);
  PlaceHeaderButtons(index);
  m_layoutDirty = 1;
}

void GKListBox::SetColumnTitle(int32_t index, const char* title) {
  if (index < 0 || index >= ColumnCount()) return;
  // The header that shows now takes its room above the rows at once, not
  // at the next resize.
  if (shownHeaderHeight != headerHeight) {
    shownHeaderHeight = headerHeight;
    for (Column& shown : m_columns)
      if (shown.header) shown.header->SetSize(HeaderWidth(shown), shownHeaderHeight);
    Layout(x, y, width, height);
  }
  Column& c = m_columns[static_cast<size_t>(index)];
  if (c.header) {
    c.header->SetProperty(WNDPROP_LABEL, &title);
    return;
  }
  char skin[900] = {};
  TheIniFuncs()->GetString("Kessaran", "skin", "images/station/", skin, sizeof skin, "config.ini");
  const std::string image = std::string(skin) + "button.png";
  c.header = MakeWindow<GKButton>(title, this, m_headerBox.get(), image.c_str());
  GKButton* button = c.header.get();
  std::memcpy(button->normalCaptionColor, headerTextColor, sizeof headerTextColor);
  std::memcpy(button->highlightCaptionColor, headerTextColor, sizeof headerTextColor);
  button->SetFontSize(fontSize);
  // HandleCommand finds the clicked column by this id, so NumberHeaders has to renew it when
  // columns move.
  button->id = static_cast<CmdId>(index);
  button->SetSize(HeaderWidth(c), shownHeaderHeight);
  const int32_t style = kHeaderStyle, blend = kBlendModeAlpha;
  button->SetProperty(WNDPROP_STYLE, &style);
  button->SetProperty(WNDPROP_BLENDMODE, &blend);
  button->flags &= ~static_cast<uint32_t>(WNDFLAG_TABSTOP);
  PlaceHeaderButtons(index);
  m_layoutDirty = 1;
}

void GKListBox::SetHeaderHeight(float newHeight) {
  headerHeight = newHeight;
  // A shown height of 0 means that no header takes room yet: the new height is then only stored,
  // and the first SetColumnTitle puts it to use.
  if (shownHeaderHeight != 0) shownHeaderHeight = newHeight;
  for (Column& c : m_columns) {
    if (c.header) c.header->SetSize(HeaderWidth(c), newHeight);
  }
  Layout(x, y, width, height);
}

void GKListBox::SetFontSize(float size) {
  // The size is also the distance of one line scroll in HandleCommand.
  fontSize = size;
  for (Column& c : m_columns) {
    if (!c.header) continue;
    c.header->SetFontSize(size);
  }
}

void GKListBox::SetBorderColor(const float rgba[4]) {
  for (auto& line : m_lines) {
    if (line) std::memcpy(line->colour, rgba, 4 * sizeof(float));
  }
}

void GKListBox::SetSegmented(const float fractions[4]) {
  std::memcpy(m_frame->slices, fractions, 4 * sizeof(float));
  m_frame->SetSize(m_frame->width, m_frame->height);
}

// ---- Geometry.

int32_t GKListBox::RowAt(float px, float py) {
  // Below 0 the answer names what was hit instead of a row: -2 the vertical bar, -3 the horizontal
  // bar, -1 neither.
  if (m_vBar->HitTest(px, py)) return -2;
  if (m_hBar->IsShown() && m_hBar->HitTest(px, py)) return -3;
  if (m_rowCount == 0 || !m_container->HitTest(px, py)) return -1;
  for (int32_t i = 0; i < m_rowCount; ++i) {
    const Row& row = m_rows[static_cast<size_t>(i)];
    const GKWnd* first = nullptr;
    for (GKWnd* cell : row.items) {
      if (cell) {
        first = cell;
        break;
      }
    }
    if (!first) continue;
    // The band starts at the row's first cell and includes the spacing below: a cell at y = 100 in
    // a row 22 high takes 100 up to, but not including, 122. The height is that of the last
    // LayoutRows, and a row without cells cannot be hit.
    if (first->y <= py && py < first->y + row.height) return i;
  }
  return -1;
}

int32_t GKListBox::ColumnAt(int32_t row, float px, float py) {
  if (row < 0 || row >= m_rowCount || m_columns.empty()) return 0;
  const Row& r = m_rows[static_cast<size_t>(row)];
  for (size_t c = 0; c < r.items.size(); ++c) {
    if (CellTarget(r.items[c], px, py)) return static_cast<int32_t>(c);
  }
  return 0;
}

float GKListBox::GetRowHeight(int32_t row) {
  if (row < 0) return 0;
  // An index past the last row asks for the header strip. Rows are measured from their cells, not
  // read from row.height, so the answer holds while the layout is still dirty.
  if (row >= m_rowCount) return shownHeaderHeight + columnSpacing;
  float tallest = 0;
  for (GKWnd* cell : m_rows[static_cast<size_t>(row)].items) {
    if (cell) tallest = std::max(tallest, cell->height);
  }
  return tallest + columnSpacing;
}

void GKListBox::ScrollToCell(int32_t row, int32_t column) {
  if (m_rowCount == 0 || m_columns.empty()) return;
  row = std::clamp(row, 0, m_rowCount - 1);
  column = std::clamp(column, 0, ColumnCount() - 1);
  GKWnd* cell = Slot(m_rows[static_cast<size_t>(row)], column);
  if (!cell) return;
  // The cell's position and the row's height are read below and may be stale after an edit, so the
  // rows are laid out first.
  LayoutRows();
  const float rowHeight = m_rows[static_cast<size_t>(row)].height;
  ScrollRectIntoView(cell->x - columnSpacing, cell->y - columnSpacing,
                     cell->x + m_columns[static_cast<size_t>(column)].width, cell->y + rowHeight);
}

// A rectangle above or left of the rows' area is brought to that area's
// edge: measured from the list's own edge instead, a row under a shown
// header stayed under it, or moved further under it.
void GKListBox::ScrollRectIntoView(float x0, float y0, float x1, float y1) {
  const float b = Border();
  const float top = y + shownHeaderHeight + marginY + b, left = x + marginX + b;
  // The rectangle already includes the present scroll, so only the difference is applied: top 50,
  // y0 30 and scroll 100 give 80. The top is tested first, so a rectangle sticking out at both
  // ends is aligned by its top.
  if (y0 < top)
    SetVScroll(m_vScroll - (top - y0));
  else if (y1 > y + height - marginY - b)
    SetVScroll(m_vScroll + (y1 - (y + height - shownHeaderHeight)));
  if (x0 < left)
    SetHScroll(m_hScroll - (left - x0));
  else if (x1 > x + m_viewport->width - marginX - b)
    SetHScroll(m_hScroll + (x1 - (x + m_viewport->width)));
}

void GKListBox::SetScroll(float v, float h) {
  const float b = Border();
  // Offsets are cut to whole units, then held within the ranges from the last LayoutRows: with a
  // range of 200, 57.8 gives 57 and 230 gives 200.
  m_vScroll = std::clamp(std::floor(v), 0.0f, m_vRange);
  m_hScroll = std::clamp(std::floor(h), 0.0f, m_hRange);
  // A larger offset moves the container up or left; the cells were placed for offset 0 and go with
  // it.
  m_container->SetPosition(x + marginX + b - m_hScroll, y - m_vScroll + shownHeaderHeight + marginY + b);
  m_vBar->SetPos(m_vScroll);
  m_hBar->SetPos(m_hScroll);
}

void GKListBox::SetVScroll(float v) { SetScroll(v, m_hScroll); }

void GKListBox::SetHScroll(float h) {
  SetScroll(m_vScroll, h);
  // The header buttons sit outside the container and must be moved separately; a vertical scroll
  // leaves them alone.
  PlaceHeaderButtons(0);
}

// Places the fixed parts from the outer rectangle. What depends on the rows is provisional, since
// the dirty mark set at the end makes LayoutRows decide it before the next drawing.
void GKListBox::Layout(float lx, float ly, float lw, float lh) {
  const float b = Border(), s = g_default_scrollbar_width, H = shownHeaderHeight;
  Place(m_frame.get(), lx + b, ly + b);
  Place(m_vBacking.get(), lx + lw - s - b, ly + b);
  Place(m_vBar.get(), lx + lw - s - b, ly + b);
  Resize(m_vBacking.get(), s, lh - 2 * b);
  Place(m_hBacking.get(), lx + b, ly + lh - s - b);
  Place(m_hBar.get(), lx + b, ly + lh - s - b);
  Resize(m_hBacking.get(), lw - s - 2 * b, s);
  Resize(m_hBar.get(), lw - s - 2 * b, s);

  float content = 0;
  // Only a list without rows is measured here, by its columns. With rows the content stays 0, and
  // LayoutRows decides later whether the horizontal bar is needed.
  if (m_rowCount == 0 && !m_columns.empty()) {
    for (const Column& c : m_columns) content += c.width + columnSpacing;
    content -= m_hScroll;
  }
  // Width left for the rows: a list 200 wide with a bar of 16, border 1 and margin 4 leaves 200 -
  // 16 - 10 = 174.
  const float G = lw - s - 2 * (b + marginX);
  if (G >= content) {
    ShowPart(m_hBar.get(), false);
    ShowPart(m_hBacking.get(), false);
    Resize(m_viewport.get(), G, lh - H - 2 * (b + marginY));
    Resize(m_vBar.get(), s, lh - 2 * b);
  } else {
    ShowPart(m_hBar.get(), true);
    ShowPart(m_hBacking.get(), true);
    Resize(m_viewport.get(), G, lh - H - 2 * (b + marginY) - s);
    Resize(m_vBar.get(), s, lh - s - 2 * b);
  }
  Resize(m_frame.get(), G + 2 * marginX, m_vBar->height);

  // The lines run round the list in one direction, each starting where the one before it ended;
  // the negative lengths take the bottom line leftwards and the left line upwards.
  if (m_lines[0]) {
    Place(m_lines[0].get(), lx, ly);
    Resize(m_lines[0].get(), lw - b, 0);
    Place(m_lines[1].get(), lx + lw - b, ly);
    Resize(m_lines[1].get(), 0, lh - b);
    Place(m_lines[2].get(), lx + lw - b, ly + lh - b);
    Resize(m_lines[2].get(), -(lw - b), 0);
    Place(m_lines[3].get(), lx, ly + lh - b);
    Resize(m_lines[3].get(), 0, -(lh - b));
  }

  Place(m_headerBox.get(), lx + b + marginX, ly + b + marginY);
  Resize(m_headerBox.get(), G, H);
  Place(m_viewport.get(), lx + b + marginX, ly + b + marginY + H);

  // The rows lay out after one column spacing (LayoutRows): a single column
  // widened to fill the width takes that spacing off, or the rows would
  // always be wider than the view by it and show a horizontal bar for
  // nothing, whose height hides the last row.
  const float widened = G - columnSpacing;
  // The column only grows here: when the list is narrowed later, it keeps its width.
  if (m_columns.size() == 1 && m_columns[0].width < widened) m_columns[0].width = widened;
  PlaceHeaderButtons(0);
  m_layoutDirty = 1;
}

void GKListBox::LayoutRows() {
  const float savedV = m_vScroll, savedH = m_hScroll;
  // Cells are placed as if nothing were scrolled; the saved offsets go back through SetScroll at
  // the end, which cuts them to the new ranges.
  m_vScroll = m_hScroll = 0;
  const float b = Border(), mx = marginX + b, my = marginY + b, H = shownHeaderHeight, sp = columnSpacing;
  m_container->SetPosition(x + mx, y + H + my);

  // Where each column's cells start, the same in every row, which then
  // walks only the slots it keeps.
  std::vector<float> starts(m_columns.size());
  float columnCursor = sp;
  for (size_t c = 0; c < m_columns.size(); ++c) {
    // With spacing 2 and widths 50 and 30 the starts are 2 and 54, and the cursor ends at 86, one
    // spacing past the last column.
    starts[c] = columnCursor;
    columnCursor += m_columns[c].width + sp;
  }
  float rowCursor = sp;
  for (int32_t i = 0; i < m_rowCount; ++i) {
    Row& row = m_rows[static_cast<size_t>(i)];
    float tallest = 0;
    for (size_t c = 0; c < row.items.size(); ++c) {
      if (GKWnd* cell = row.items[c]) {
        cell->SetPosition(x + mx + starts[c], y + H + my + rowCursor);
        tallest = std::max(tallest, cell->height);
      }
    }
    row.height = tallest + sp;
    rowCursor += row.height;
  }
  const float widest = m_rowCount > 0 ? std::max(sp, columnCursor) : columnCursor;
  float content = widest - sp;

  const float s = g_default_scrollbar_width;
  float V = height - H - 2 * my;
  float I = width - 2 * mx;
  float K = s;
  const bool keepVertical = (flags & WNDFLAG_LIST) != 0;
  if (!keepVertical) {
    // Content that is too wide brings a horizontal bar, which takes height. With V at 100 and a
    // bar of 16, rows 90 high fit without that bar but not with it, as 84 is left.
    const float L = content > I ? s : 0;
    if (V - L >= rowCursor) {
      ShowPart(m_vBar.get(), false);
      ShowPart(m_vBacking.get(), false);
      K = 0;
    } else {
      ShowPart(m_vBar.get(), true);
      ShowPart(m_vBacking.get(), true);
    }
    Resize(m_hBar.get(), width - K - 2 * mx, s);
  }
  I -= K;
  if (I >= content) {
    // The rows fit across: no horizontal bar, so the rows get its height
    // back (with the bar left standing, the last pixels of the rows were
    // out of reach of the vertical range).
    ShowPart(m_hBar.get(), false);
    ShowPart(m_hBacking.get(), false);
    Resize(m_viewport.get(), width - K - 2 * mx, height - H - 2 * my);
    Resize(m_vBar.get(), K, height - 2 * b);
    Resize(m_frame.get(), width - K - 2 * b, height - 2 * b);
    content = I;
  } else {
    V -= s;
    ShowPart(m_hBar.get(), true);
    ShowPart(m_hBacking.get(), true);
    Resize(m_viewport.get(), width - K - 2 * mx, height - H - s - 2 * my);
    Resize(m_vBar.get(), K, height - s - 2 * b);
    Resize(m_frame.get(), width - K - 2 * b, height - s - 2 * b);
  }
  m_contentWidth = content;
  // Rows 300 high in a view of 100 give a range of 200 and a third value of 200 * 100 / 300, about
  // 66.7. With rows shorter than the view the container is as tall as the view and the range is 0.
  const float tall = std::max(rowCursor, V);
  Resize(m_container.get(), content, tall);
  m_vRange = std::max(0.0f, tall - V);
  m_vBar->SetRange(0, m_vRange, tall > 0 ? m_vRange * V / tall : 0);
  m_hRange = std::max(0.0f, content - I);
  m_hBar->SetRange(0, m_hRange, content > 0 ? m_hRange * I / content : 0);
  m_layoutDirty = 0;
  SetScroll(savedV, savedH);
  PlaceHeaderButtons(0);
}

// ---- Window slots.

void GKListBox::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  Layout(x, y, width, height);
}

void GKListBox::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  Layout(x, y, width, height);
}

void GKListBox::DrawOverlay(GKGL* gl, GKWnd* part) {
  // Focus is shown by drawing the part again, faintly and with other blend flags, over its normal
  // picture. Colour and flags are put back afterwards, so the next plain Draw is unchanged.
  const float overlay[4] = {1, 1, 1, 0.15f};
  if (part == m_frame.get()) {
    SuperMaterial& m = m_frame->material;
    float savedColour[4];
    std::memcpy(savedColour, m.diffuse, sizeof savedColour);
    const uint32_t savedFlags = m.flags;
    const float plain[4] = {0.5f, 0.5f, 0.5f, 0.15f};
    std::memcpy(m.diffuse, m_frame->Texture() ? overlay : plain, sizeof overlay);
    m.flags = kAdditive | GKIcon::kMaterialFlags2D;
    m_frame->Draw(gl);
    std::memcpy(m.diffuse, savedColour, sizeof savedColour);
    m.flags = savedFlags;
    return;
  }
  // Draw passes only the frame or one of the two bars, so whatever is not the frame is a scroll
  // bar; another window here would break the cast.
  auto* bar = static_cast<GKScrollBar*>(part);
  SuperMaterial saved[GKScrollBar::kParts];
  for (int i = 0; i < GKScrollBar::kParts; ++i) saved[i] = bar->PartMaterial(i);
  for (int i = 0; i < GKScrollBar::kParts; ++i) {
    SuperMaterial& m = bar->PartMaterial(i);
    std::memcpy(m.diffuse, overlay, sizeof overlay);
    m.flags = kAdditive | GKIcon::kMaterialFlags2D;
  }
  bar->Draw(gl);
  for (int i = 0; i < GKScrollBar::kParts; ++i) {
    SuperMaterial& m = bar->PartMaterial(i);
    std::memcpy(m.diffuse, saved[i].diffuse, sizeof m.diffuse);
    m.flags = saved[i].flags;
  }
}

void GKListBox::Draw(GKGL* gl) {
  if (!IsShownWithParents(this)) return;
  // The rows are laid out here, not at each edit, so that many inserts cost one pass; a hidden
  // list stays dirty.
  if (m_layoutDirty) LayoutRows();
  if (FocusTarget != this) {
    DrawChildren(gl);
    return;
  }
  // With focus the children are walked here, so that an overlay comes directly after its part and
  // under the siblings drawn later.
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (!child->IsShown() || child->ClipIsEmpty()) continue;
    child->Draw(gl);
    if (child == m_frame.get() || child == m_vBar.get() || child == m_hBar.get()) DrawOverlay(gl, child);
  }
}

void GKListBox::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BLENDMODE:
      m_frame->SetProperty(property, value);
      m_vBacking->SetProperty(property, value);
      m_hBacking->SetProperty(property, value);
      return;
    case WNDPROP_BGCOLOR: {
      m_frame->SetProperty(property, value);
      m_vBacking->SetProperty(property, value);
      m_hBacking->SetProperty(property, value);
      // Alpha 0 takes the border lines out of the window tree and a positive alpha puts them back.
      // m_lines goes on owning them, and the flag prevents adding or removing them twice.
      if (!m_lines[0]) return;
      const float alpha = static_cast<const float*>(value)[3];
      if (alpha > 0 && !m_linesAttached) {
        for (auto& line : m_lines) AddChild(line.get());
        m_linesAttached = 1;
      } else if (alpha == 0 && m_linesAttached) {
        for (auto& line : m_lines) RemoveChild(line.get());
        m_linesAttached = 0;
      }
      return;
    }
    case WNDPROP_VALUE:
      m_vBar->SetProperty(property, value);
      SetVScroll(m_vBar->position);
      return;
    case WNDPROP_IMAGE: {
      m_vBacking->SetProperty(property, value);
      // The vertical backing stretches the picture's right edge, as u stays 1 from side to side,
      // and the horizontal one its bottom edge.
      m_vBacking->SetTextureRect(1, 0, 1, 1);
      m_hBacking->SetProperty(property, value);
      m_hBacking->SetTextureRect(0, 1, 1, 1);
      m_frame->SetProperty(property, value);
      if (SuperTexture* t = m_frame->Texture()) {
        m_frame->scaleX = static_cast<float>(t->width);
        m_frame->scaleY = static_cast<float>(t->height);
      }
      m_frame->SetSize(m_frame->width, m_frame->height);
      return;
    }
    case WNDPROP_ADDITEM:
      InsertRow(*static_cast<GKWnd* const*>(value), m_rowCount);
      return;
    case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:  // NOLINT
      m_vBar->SetProperty(property, value);
      m_hBar->SetProperty(property, value);
      return;
    case WNDPROP_CLEARITEMS:
      ClearRows();
      return;
    case WNDPROP_ROWDATA: {
      const auto* block = static_cast<const ListRowDataBlock*>(value);
      // The pointer is only stored; WNDCMD_REMOVEROW later finds the row by it. A row number out
      // of range is ignored.
      if (block->row >= 0 && block->row < m_rowCount) m_rows[static_cast<size_t>(block->row)].data = block->data;
      return;
    }
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKListBox::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BLENDMODE:
    case WNDPROP_BGCOLOR:
    case WNDPROP_IMAGE:
      return m_frame->GetProperty(property, out);
    case WNDPROP_VALUE:
      return m_vBar->GetProperty(property, out);
    case WNDPROP_SCROLLSTATE: {
      // The value 1 says that there is something to scroll vertically, 2 that the horizontal bar
      // shows; both together give 3.
      const int32_t state = (m_vRange > 0 ? 1 : 0) | (m_hBar->IsShown() ? 2 : 0);
      std::memcpy(out, &state, sizeof state);
      return WNDPROPTYPE_INT;
    }
    case WNDPROP_ROWDATA: {
      auto* block = *static_cast<ListRowDataBlock**>(out);
      if (!block) return WNDPROPTYPE_BLOCK;
      block->data = block->row >= 0 && block->row < m_rowCount ? m_rows[static_cast<size_t>(block->row)].data : nullptr;
      return WNDPROPTYPE_BLOCK;
    }
    default:
      return GKWnd::GetProperty(property, out);
  }
}

void GKListBox::OnMouseLeave() {
  GKWnd::OnMouseLeave();
  // HandleMouseMove passes moves to the bars itself, so they must also be told here when the
  // pointer leaves.
  m_vBar->OnMouseLeave();
  m_hBar->OnMouseLeave();
}

// ---- Commands.

void GKListBox::Scroll(bool horizontal, float by) {
  if (horizontal)
    SetHScroll(m_hScroll + by);
  else
    SetVScroll(m_vScroll + by);
}

void GKListBox::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  const CmdData none;
  const CmdData& d = data ? *data : none;
  // Whatever does not come from the horizontal bar scrolls vertically; the wheel relies on this by
  // sending the vertical bar's id.
  const bool horizontal = sender == m_hBar->id;
  switch (code) {
    case WNDCMD_ADDROW:
      InsertRow(static_cast<GKWnd*>(d.Pointer()), m_rowCount);
      return;
    case WNDCMD_REMOVEROW:
      for (int32_t i = 0; i < m_rowCount; ++i) {
        if (m_rows[static_cast<size_t>(i)].data == d.Pointer()) {
          DeleteRow(i);
          return;
        }
      }
      return;
    case WNDCMD_CLICK:
      for (int32_t i = 0; i < ColumnCount(); ++i) {
        const Column& c = m_columns[static_cast<size_t>(i)];
        if (c.header && c.header->id == sender) {
          CmdData column;
          column.words[0] = i;
          SendToOwner(WNDCMD_HEADERCLICK, column);
          return;
        }
      }
      return;
    case WNDCMD_LINEUP:
    case WNDCMD_LINEDOWN:
      Scroll(horizontal, code == WNDCMD_LINEUP ? -fontSize : fontSize);
      return;
    case WNDCMD_PAGEUP:
    case WNDCMD_PAGEDOWN: {
      // A page is half the view: 150 for a viewport 300 high.
      const float half = (horizontal ? m_viewport->width : m_viewport->height) / 2;
      Scroll(horizontal, code == WNDCMD_PAGEUP ? -half : half);
      return;
    }
    case WNDCMD_TOP:
      if (horizontal)
        SetHScroll(0);
      else
        SetVScroll(0);
      return;
    case WNDCMD_BOTTOM:
      // Rows added since the last drawing are not in the range yet; without this pass the list
      // would stop at the old end.
      LayoutRows();
      if (horizontal)
        SetHScroll(m_hRange);
      else
        SetVScroll(m_vRange);
      return;
    case WNDCMD_SCROLLED:
      if (horizontal)
        SetHScroll(d.Float(0));
      else
        SetVScroll(d.Float(0));
      return;
    case WNDCMD_DRAGSCROLLBEGIN:
    case WNDCMD_DRAGSCROLLMOVE:
    case WNDCMD_DRAGSCROLLEND:
      m_vBar->HandleCommand(id, code, &d);
      m_hBar->HandleCommand(id, code, &d);
      return;
    case WNDCMD_PASSUP: {
      auto* window = static_cast<GKWnd*>(d.Pointer());
      if (window) ScrollRectIntoView(window->x, window->y, window->x + window->width, window->y + window->height);
      // The window has been brought into view here; now the list itself is passed up in its place,
      // so that an outer list can bring this one into view.
      if (parent) {
        CmdData up;
        up.SetPointer(static_cast<GKWnd*>(this));
        parent->HandleCommand(id, WNDCMD_PASSUP, &up);
      }
      return;
    }
    default:
      GKWnd::HandleCommand(sender, code, data);
  }
}

int GKListBox::PassKeyToBar(int32_t key, int32_t pressed, int32_t mods) {
  // The flag is set for the length of the call and cleared on every way out. If the bar hands the
  // key back to the list, HandleKey sees the flag and gives it to the base class instead of
  // looping.
  struct Passing {
    uint8_t& flag;
    ~Passing() { flag = 0; }
  } passing{m_passingKey = 1};
  return m_vBar->HandleKey(key, pressed, mods);
}

int GKListBox::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (pressed && !m_passingKey) {
    switch (key) {
      case KEY_PAGEUP:
      case KEY_PAGEDOWN:
      case KEY_END:
      case KEY_HOME:
      case KEY_UP:
      case KEY_DOWN:
        return PassKeyToBar(key, pressed, mods);
      case KEY_PAD_UP:
        // With no room left to scroll up, or down in the case below, the key goes to the base
        // class instead.
        if (m_vScroll > 0) return PassKeyToBar(key, pressed, mods);
        break;
      case KEY_PAD_DOWN:
        if (m_vScroll < m_vRange) return PassKeyToBar(key, pressed, mods);
        break;
      default:
        break;
    }
  }
  return GKWnd::HandleKey(key, pressed, mods);
}

int GKListBox::PassButton(GKWnd* target, int32_t code, float px, float py, int32_t mods) {
  // While this is set HandleMouseButton answers 1 at once, so a target that passes the button back
  // to the list starts no endless round.
  m_busy = 1;
  const int answer = target->HandleMouseButton(code, px, py, mods);
  m_busy = 0;
  return answer;
}

int GKListBox::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  // This stands before the busy test, so a left button ends the capture even when the event is one
  // being passed back.
  if ((code & MOUSE_LEFT) && CaptureTarget == this) ReleaseCapture();
  if (m_busy) return 1;
  if (code & (MOUSE_WHEELUP | MOUSE_WHEELDOWN)) {
    // A wheel step becomes a page command for the vertical bar. The event counts as handled even
    // when it is not acted on, so it goes to neither cells nor parent.
    if ((code & MOUSE_PRESSED) && IsEnabled() && HitTest(px, py))
      HandleCommand(m_vBar->id, (code & MOUSE_WHEELUP) ? WNDCMD_PAGEUP : WNDCMD_PAGEDOWN, nullptr);
    return 1;
  }
  if (m_vBar->HitTest(px, py)) return PassButton(m_vBar.get(), code, px, py, mods);
  if (m_hBar->IsShown() && m_hBar->HitTest(px, py)) return PassButton(m_hBar.get(), code, px, py, mods);
  for (Column& c : m_columns) {
    if (c.header && c.header->HitTest(px, py)) return PassButton(c.header.get(), code, px, py, mods);
  }
  const int32_t row = RowAt(px, py);
  if (row < 0) {
    if (parent) PassButton(parent, code, px, py, mods);
    return 1;
  }
  const Row& r = m_rows[static_cast<size_t>(row)];
  GKWnd* target = nullptr;
  int32_t column = 0;
  for (size_t c = 0; c < r.items.size() && !target; ++c) {
    if ((target = CellTarget(r.items[c], px, py))) column = static_cast<int32_t>(c);
  }
  // A point in the row but beside its cells goes to the cell in column 0, and column 0 is what
  // gets reported.
  if (!target) target = Slot(r, 0);
  if (target && PassButton(target, code, px, py, mods)) return 1;

  // Row and column share one word, the row in the low 16 bits: row 5, column 2 gives 2 * 65536 + 5
  // = 131077.
  CmdData where;
  where.words[0] = row | (column << 16);
  const bool left = (code & MOUSE_LEFT) != 0, right = (code & MOUSE_RIGHT) != 0;
  // Selection is reported on release, activation on the press of a double click. A plain left
  // press reports nothing and only notes the point for the drag test.
  if (!(code & MOUSE_PRESSED)) {
    SendToOwner(left ? WNDCMD_LISTSELECT : right ? WNDCMD_ROWRIGHTCLICK : WNDCMD_ROWOTHERCLICK, where);
  } else if (code & kDoubleClick) {
    SendToOwner(left ? WNDCMD_LISTACTIVATE : right ? WNDCMD_ROWRIGHTDOUBLE : WNDCMD_ROWOTHERDOUBLE, where);
  } else if (left) {
    m_pressPoint[0] = px;
    m_pressPoint[1] = py;
    // HandleMouseMove looks for a drag only under capture, which is taken only when there is
    // something to scroll.
    if (m_vRange > 0 || m_hRange > 0) SetCapture();
  }
  return 1;
}

int GKListBox::HandleMouseMove(float px, float py, int32_t mods) {
  if (CaptureTarget == this) {
    if (std::fabs(px - m_pressPoint[0]) > kDragDistance || std::fabs(py - m_pressPoint[1]) > kDragDistance) {
      ReleaseCapture();
      // The row is the one under the pointer now, while the column comes from the point of the
      // press.
      const int32_t row = RowAt(px, py);
      if (row >= 0) {
        CmdData where;
        where.words[0] = row | (ColumnAt(row, m_pressPoint[0], m_pressPoint[1]) << 16);
        SendToOwner(WNDCMD_LISTSELECT, where);
        SendToOwner(WNDCMD_ROWDRAG, where);
      }
    }
    return 0;
  }
  const bool overV = m_vBar->HitTest(px, py);
  // At most one bar counts as under the pointer; the other, or both, get a leave call at each move
  // so that neither keeps an old hover state.
  const bool overH = !overV && m_hBar->HitTest(px, py);
  if (overV) m_vBar->HandleMouseMove(px, py, mods);
  if (overH) m_hBar->HandleMouseMove(px, py, mods);
  if (!overV) m_vBar->OnMouseLeave();
  if (!overH) m_hBar->OnMouseLeave();
  return 0;
}
