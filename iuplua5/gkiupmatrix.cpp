/*
 * Runs a scrolling grid for a script element: the engine's list box holds the cells, one shared
 * editor is laid over a text cell while it is edited, and commands from both end up as callbacks
 * on the element. Clicks arrive in HandleCommand, which moves the current cell or opens the
 * editor; marks, overrides and the colour callbacks then decide how a cell is painted. A callback
 * may destroy the element, which clears m_data, so code that raises one tests m_data again before
 * touching the record. Rows and columns are counted from 0 inside, while callbacks hear lines from
 * 1; column numbers pass unchanged because column 0 holds the line titles.
 */
#include "iuplua5/gkiupmatrix.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/lastinput.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/kocreators.h"
#include "iup/koevents.h"
#include "iup/komap.h"
#include "iup/konative.h"
#include "iup/koshow.h"

namespace {

// Column 0 (the line titles) keeps its own colour.
constexpr GKiupMatrix::Colour kTitleColour = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr char kClickStatus[] = "     ";

// The element's own callback attribute names a registered function.
bool HasCallback(Ihandle* e, const char* name) {
  const char* function = e ? static_cast<const char*>(iupTableGet(e->env, name)) : nullptr;
  return function && IupGetFunction(function);
}

// The list packs a cell into one word, row in the low 16 bits and column in the high 16:
// 0x00020005 is row 5, column 2. Without data both read as 0.
int32_t PackedRow(const CmdData* d) { return d ? d->words[0] & 0xFFFF : 0; }
int32_t PackedColumn(const CmdData* d) { return d ? (d->words[0] >> 16) & 0xFFFF : 0; }

}  // namespace

GKiupMatrix::GKiupMatrix(MatrixData* data)
    : GKWnd(nullptr, nullptr, kKind, WNDFLAG_SHOWN), m_data(data), m_list(*this), m_editor(this, nullptr) {
  m_list.columnSpacing = 0;
  m_list.SetFlags(m_list.flags & ~WNDFLAG_BORDER);
  const float clear[4] = {0, 0, 0, 0};
  m_list.SetProperty(WNDPROP_BGCOLOR, clear);
  const int32_t style = 0, blend = 33;
  m_list.SetProperty(WNDPROP_STYLE, &style);
  m_list.SetProperty(WNDPROP_BLENDMODE, &blend);
  m_editor.SetProperty(WNDPROP_STYLE, &style);
  m_editor.SetProperty(WNDPROP_BLENDMODE, &blend);
  float colour[4];
  m_editor.SetTextColor(koParseColor(colour, "255 255 255"));
  m_editor.SetBorderColor(koParseColor(colour, kKoDefaultBorderColor));
  // The box colours of the toolkit's text fields, parsed as they are (the
  // blend suffix is not read, so the editor keeps the blend mode above):
  // the box colour, and the mouse-over box colour while the editor is
  // hovered or holds the focus.
  koParseColor(m_editor.normalFrameColor, kKoDefaultBoxColor);
  koParseColor(m_editor.highlightFrameColor, kKoDefaultMouseOverBoxColor);
  // The parses above fill only the editor's stored colours, so the frame's material is given the
  // normal one here.
  std::memcpy(m_editor.Frame().material.diffuse, m_editor.normalFrameColor, sizeof m_editor.normalFrameColor);
  m_editor.Show(false);
}

// m_closing is set first so that KeepTitle refuses and dropped title cells are deleted instead of
// becoming spares. Elements held in cells are detached by DropCells while the list still stands.
// What remains in m_textCells, spare titles included, is disposed of at the end.
GKiupMatrix::~GKiupMatrix() {
  m_closing = true;
  if (edited) EndEdit(false, false);
  DropCells(0, m_list.RowCount(), 0, m_list.ColumnCount());
  overrides.clear();
  // Each disposal finds the cell out of the set already.
  std::unordered_set<GKWnd*> cells;
  cells.swap(m_textCells);
  for (GKWnd* cell : cells) DisposeWindow(cell);
}

void GKiupMatrix::GrowRows(int32_t n) {
  if (n > kMaxRows) {
    LogPrintf(g_game_log, "iup: a matrix holds at most %d rows; %d were asked for\n", kMaxRows, n);
    n = kMaxRows;
  }
  while (m_list.RowCount() < n) {
    TextCell* title = NewTitleCell();
    // A refused row gives its title back through DropCell, which keeps it as a spare or deletes
    // it. The rows added before it stay, so callers can't count on having n rows afterwards.
    if (m_list.InsertRow(title, m_list.RowCount()) < 0) {
      DropCell(title);
      return;
    }
    m_marks.resize(static_cast<size_t>(m_list.RowCount()), 0);
    // Painted through PaintTitle, not SetCellColour, so that the colour doesn't count as a change
    // and the cell can still be reused once its row goes.
    title->PaintTitle(kTitleColour);
  }
}

GKWnd* GKiupMatrix::MakeTextCell(const char* text) { return NewTextCell(text); }

GKiupMatrix::TextCell* GKiupMatrix::NewTextCell(const char* text) {
  auto* cell = new TextCell(*this, text);
  m_textCells.insert(cell);
  return cell;
}

GKiupMatrix::TextCell* GKiupMatrix::NewTitleCell() {
  // Spares are taken from the back until one fits the present line height, and those that don't
  // fit are deleted on the way. After a change from 16 to 20, a spare 16 high is disposed of and
  // the next one tried; with none left a new cell is made.
  while (!m_spareTitles.empty()) {
    TextCell* spare = m_spareTitles.back();
    m_spareTitles.pop_back();
    if (spare->height == lineHeight && spare->fontHeight == lineHeight) return spare;
    // Made before the matrix took another line height.
    m_textCells.erase(spare);
    DisposeWindow(spare);
  }
  TextCell* cell = NewTextCell("");
  cell->MarkTitle();
  return cell;
}

// A cell is kept only if nothing has altered it and no window, pointer state or listener still
// refers to it, because it will reappear as a different row's title. On false the caller must
// delete it. A kept cell stays in m_textCells, so IsTextCell still holds for it and the destructor
// frees it.
bool GKiupMatrix::KeepTitle(TextCell* cell) {
  if (m_closing || !cell->AsMade() || cell->owner != this || cell->parent || cell->cellOf || cell->mouseOver ||
      FocusTarget == cell || CaptureTarget == cell || cell->destroyListener)
    return false;
  // Named by no dialog, its text laid out again when next drawn. Where it
  // stands matters to none until the list places it with its new row,
  // before the row is drawn, scrolled to or can be hit (a row not yet laid
  // out has no height).
  if (CTextDraw* text = cell->Text()) text->MarkForRebuild();
  ForgetWindow(cell);
  m_spareTitles.push_back(cell);
  return true;
}

// Disable and SetSize run through the overrides below and record a change, so m_changed has to be
// cleared last. Cleared earlier, no title cell would ever count as made by the matrix.
GKiupMatrix::TextCell::TextCell(GKiupMatrix& matrix, const char* text) : GKLabel(text, &matrix, nullptr) {
  fontHeight = matrix.lineHeight;
  Disable(true);
  SetSize(width, matrix.lineHeight);
  // That is how the matrix makes it.
  m_changed = false;
}

// Setting the background may pass through the overridden slots and record a change, so the earlier
// state is put back. A cell that had already been changed stays changed.
void GKiupMatrix::TextCell::PaintTitle(const Colour& srgb) {
  const bool changed = m_changed;
  SetBgColor(srgb.data());
  m_changed = changed;
}

// Here and in the overrides below, a call that leaves the state as it was records nothing, and a
// change once recorded is not undone by setting the old value back.
void GKiupMatrix::TextCell::SetFlags(uint32_t word) {
  m_changed = m_changed || word != flags;
  GKLabel::SetFlags(word);
}

void GKiupMatrix::TextCell::Show(bool on) {
  m_changed = m_changed || on != IsShown();
  GKLabel::Show(on);
}

void GKiupMatrix::TextCell::Disable(bool on) {
  // Disable(true) on an enabled cell, or Disable(false) on a disabled one, is a real change; in
  // both cases the argument equals IsEnabled() before the call.
  m_changed = m_changed || on == IsEnabled();
  GKLabel::Disable(on);
}

void GKiupMatrix::TextCell::SetSize(float newWidth, float newHeight) {
  m_changed = m_changed || !(newWidth == width && newHeight == height);
  GKLabel::SetSize(newWidth, newHeight);
}

void GKiupMatrix::TextCell::SetProperty(int32_t property, const void* value) {
  // The value is not compared with the old one, so even setting the same text again keeps a title
  // cell from being reused.
  m_changed = true;
  GKLabel::SetProperty(property, value);
}

// The edit is ended first, without storing its text, so that edited never names a cell that is
// gone. The override goes next, since its key is the cell's address and a later cell could be
// given the same one.
void GKiupMatrix::DropCell(GKWnd* cell) {
  if (!cell) return;
  if (cell == edited) EndEdit(false, false);
  overrides.erase(cell);
  if (cell->parent) cell->parent->RemoveChild(cell);
  if (IsTextCell(cell)) {
    if (KeepTitle(static_cast<TextCell*>(cell))) return;
    m_textCells.erase(cell);
    DisposeWindow(cell);
    return;
  }
  cell->owner = nullptr;
  // Only an element this matrix holds goes with its cell: the tree says
  // whose it is, read from the element's parent while that lives.
  Ihandle* e = koElementOfTarget(cell);
  const auto* holder = e ? koControlRecordOf<MatrixData>(e->parent) : nullptr;
  if (holder && holder->widget == this) IupDetach(e);
}

void GKiupMatrix::AdoptElementCell(GKWnd* cell) { cell->owner = this; }

void GKiupMatrix::ForgetCell(const GKWnd* window) {
  overrides.erase(const_cast<GKWnd*>(window));
}

void GKiupMatrix::CellList::LoseCell(GKWnd* window) {
  GKListBox::LoseCell(window);
  m_matrix.ForgetCell(window);
}

// Most slots of a large grid are empty: the rows' arrays are read as they
// are, and only a cell found there goes through the list. The list's counts
// of cells spare the walk where there is none to find: columns without
// cells, and a row once it has none left in them.
void GKiupMatrix::DropCells(int32_t row, int32_t rows, int32_t column, int32_t columns) {
  if (m_list.CellsInColumns(column, columns) == 0) return;
  // Summed in 64 bits so that a very large count can't overflow; the loops then stop at the real
  // row and item counts.
  const int64_t rowEnd = int64_t{row} + rows, columnEnd = int64_t{column} + columns;
  for (int32_t r = std::max(row, 0); r < rowEnd && r < m_list.RowCount(); ++r) {
    size_t c = static_cast<size_t>(std::max(column, 0));
    // Read again after each drop: dropping a cell may change the grid.
    while (m_list.CellsInRow(r, column, columns) > 0) {
      // A row's array may be shorter than the column count, so the end is the smaller of the two.
      // The reference is taken anew on each pass because DropCell can detach an element and change
      // the grid under it.
      const std::vector<GKWnd*>& items = m_list.RowEntry(r).items;
      const size_t end = static_cast<size_t>(std::min<int64_t>(columnEnd, static_cast<int64_t>(items.size())));
      while (c < end && !items[c]) ++c;
      if (c >= end) break;
      GKWnd* cell = items[c];
      // The slot is emptied before the cell is dropped, so the list no longer holds a pointer to a
      // window that may be deleted in the next step.
      m_list.SetCell(nullptr, r, static_cast<int32_t>(c));
      DropCell(cell);
      ++c;
    }
  }
}

// Cells are dropped before the list deletes the rows, while their indices still fit. A count past
// the end is cut: with 10 rows, row 8 and count 5 remove two.
void GKiupMatrix::DeleteRows(int32_t row, int32_t count) {
  if (row < 0 || row >= m_list.RowCount() || count < 1) return;
  count = std::min(count, m_list.RowCount() - row);
  DropCells(row, count, 0, m_list.ColumnCount());
  m_list.DeleteRows(row, count);
  // Both ends are held to the size of m_marks, which may have fewer entries than the list has
  // rows.
  const size_t first = std::min(static_cast<size_t>(row), m_marks.size());
  const size_t last = std::min(static_cast<size_t>(row) + static_cast<size_t>(count), m_marks.size());
  m_marks.erase(m_marks.begin() + static_cast<std::ptrdiff_t>(first), m_marks.begin() + static_cast<std::ptrdiff_t>(last));
  if (!m_data) return;
  // The current line follows its row. When rows 2 to 4 go, a current line of 3 becomes -1, 7
  // becomes 4 and 1 stays.
  if (m_data->currentLine >= row && m_data->currentLine < row + count) m_data->currentLine = -1;
  else if (m_data->currentLine >= row + count) m_data->currentLine -= count;
}

void GKiupMatrix::DeleteColumns(int32_t column, int32_t count) {
  // The title column stays: every new row starts with its title cell.
  if (column < 1 || column >= m_list.ColumnCount() || count < 1) return;
  count = std::min(count, m_list.ColumnCount() - column);
  DropCells(0, m_list.RowCount(), column, count);
  m_list.DeleteColumns(column, count);
  const size_t first = std::min(static_cast<size_t>(column), m_alignments.size());
  const size_t last = std::min(static_cast<size_t>(column) + static_cast<size_t>(count), m_alignments.size());
  m_alignments.erase(m_alignments.begin() + static_cast<std::ptrdiff_t>(first),
                     m_alignments.begin() + static_cast<std::ptrdiff_t>(last));
  if (m_data && m_data->currentColumn == column) m_data->currentLine = -1;
}

const char* GKiupMatrix::CellText(int32_t row, int32_t column) {
  if (row < 0 || row >= m_list.RowCount() || column < 0 || column >= m_list.ColumnCount()) return nullptr;
  GKWnd* cell = m_list.Cell(row, column);
  const char* text = nullptr;
  // Works for an element's widget as well as a text cell; one whose label is not a string counts
  // as having no text.
  if (!cell || cell->GetProperty(WNDPROP_LABEL, &text) != WNDPROPTYPE_STRING) return nullptr;
  return text;
}

void GKiupMatrix::SetColumnWidth(int32_t column, float w) {
  if (column < 0 || column >= m_list.ColumnCount()) return;
  m_list.SetColumnWidth(column, w);
  for (int32_t r = 0; r < m_list.RowCount(); ++r) {
    GKWnd* cell = m_list.Cell(r, column);
    if (!cell) break;
    // NUMCOL gives the titles' column its width each time: a cell that has
    // it already is not laid out again.
    if (cell->width != w) cell->SetSize(w, cell->height);
  }
}

void GKiupMatrix::SetCellColour(GKWnd* cell, const Colour& srgb) {
  if (cell) cell->SetBgColor(srgb.data());
}

// A marked cell asks FGCOLOR_CB and any other BGCOLOR_CB. If no colour comes from there, a marked
// cell takes the highlight, which wins over an override, and an unmarked one takes its override or
// else the normal colour.
GKiupMatrix::Colour GKiupMatrix::CellColour(int32_t row, int32_t column, bool marked) {
  uint32_t rgba[4] = {0, 0, 0, 0};
  const char* name = marked ? "FGCOLOR_CB" : "BGCOLOR_CB";
  Ihandle* e = m_data ? m_data->element : nullptr;
  const int result = koControlRaise(e, name,
                                    {Ivalue::Int(row + 1), Ivalue::Int(column), Ivalue::OutInt(&rgba[0]),
                                     Ivalue::OutInt(&rgba[1]), Ivalue::OutInt(&rgba[2]), Ivalue::OutInt(&rgba[3])});
  // The callback may have destroyed the matrix (the record is gone then).
  if (m_data && result == IUP_DEFAULT && HasCallback(e, name)) {
    Colour c;
    for (int i = 0; i < 4; ++i) c[static_cast<size_t>(i)] = static_cast<float>(rgba[i]) / 255.0f;
    return c;
  }
  if (marked) return highlight;
  GKWnd* cell = m_list.Cell(row, column);
  if (auto found = overrides.find(cell); cell && found != overrides.end()) return found->second;
  return normal;
}

bool GKiupMatrix::RowMarked(int32_t row) const {
  return row >= 0 && static_cast<size_t>(row) < m_marks.size() && m_marks[static_cast<size_t>(row)] != 0;
}

// The colour callbacks may change the grid: the cell is looked up again
// once the colour is known.
void GKiupMatrix::PaintCell(int32_t row, int32_t column) {
  if (!m_list.Cell(row, column)) return;
  const Colour colour = column == 0 ? kTitleColour : CellColour(row, column, RowMarked(row));
  if (GKWnd* cell = m_list.Cell(row, column)) SetCellColour(cell, colour);
}

// Negative arguments are expanded by recursion, rows first and then columns from 1, so titles are
// never marked. The mark is kept per row while the repaint is per cell: Mark(4, 2, true) sets the
// mark of row 4 but recolours only column 2.
void GKiupMatrix::Mark(int32_t row, int32_t column, bool on) {
  if (row < 0) {
    for (int32_t r = 0; r < m_list.RowCount(); ++r) Mark(r, column, on);
    return;
  }
  if (column < 0) {
    for (int32_t c = 1; c < m_list.ColumnCount(); ++c) Mark(row, c, on);
    return;
  }
  if (column == 0) return;
  if (row < m_list.RowCount() && static_cast<size_t>(row) < m_marks.size()) m_marks[static_cast<size_t>(row)] = on;
  if (!m_list.Cell(row, column)) return;
  const Colour colour = CellColour(row, column, on);
  if (GKWnd* cell = m_list.Cell(row, column)) SetCellColour(cell, colour);
}

// Every callback on the way may destroy the matrix: each step goes on only
// while the record is there.
void GKiupMatrix::MoveCurrent(int32_t row, int32_t column) {
  if (edited && m_editor.IsShown() && IsShownWithParents(&m_editor)) {
    // The base version is named because this class's SetFocus hands the focus to the list. If the
    // editor answers by reporting its focus lost, the text is stored by that route and the EndEdit
    // below finds nothing left to do.
    GKWnd::SetFocus();
    EndEdit(true, false);
  }
  if (!m_data) return;
  Ihandle* e = m_data->element;
  if (koControlRaise(e, "LEAVEITEM_CB", {Ivalue::Int(m_data->currentLine + 1), Ivalue::Int(m_data->currentColumn)}) ==
          IUP_IGNORE ||
      !m_data)
    return;
  if (m_data->currentLine >= 0) Mark(m_data->currentLine, m_data->currentColumn, false);
  if (!m_data) return;
  m_data->currentLine = row;
  // A click on a line title makes the first real column current, since column 0 can't be edited or
  // marked.
  m_data->currentColumn = column == 0 ? 1 : column;
  Mark(row, m_data->currentColumn, true);
  if (!m_data) return;
  koControlRaise(e, "ENTERITEM_CB", {Ivalue::Int(row + 1), Ivalue::Int(m_data->currentColumn)});
  if (!m_data) return;
  koControlRaise(e, "CLICK_CB", {Ivalue::Int(row + 1), Ivalue::Int(m_data->currentColumn), Ivalue::String(kClickStatus)});
}

void GKiupMatrix::EditCurrent() {
  if (!m_data) return;
  const int32_t row = m_data->currentLine, column = m_data->currentColumn;
  if (row < 0 || column < 1) return;
  if (koControlRaise(m_data->element, "EDITION_CB", {Ivalue::Int(row + 1), Ivalue::Int(column), Ivalue::Int(1)}) ==
          IUP_IGNORE ||
      !m_data)
    return;
  // Looked up only after EDITION_CB, which may have removed rows or columns. Cells holding an
  // element's widget are not edited.
  GKWnd* cell = row < m_list.RowCount() && column < m_list.ColumnCount() ? m_list.Cell(row, column) : nullptr;
  if (!cell || !IsTextCell(cell)) return;
  edited = cell;
  m_editor.Show(true);
  m_editor.SetText(CellText(row, column));
  m_editor.SetPosition(cell->x, cell->y);
  m_editor.SetSize(cell->width, cell->height);
  m_editor.SetFocus();
  AddChild(&m_editor);
}

void GKiupMatrix::EndEdit(bool keep, bool focus) {
  GKWnd* cell = edited;
  if (!cell) return;
  // Taking the focus makes the editor report it lost it: the edit is over
  // by then.
  edited = nullptr;
  if (keep) {
    const char* text = m_editor.Text();
    // The property takes the address of the text pointer, not the text itself.
    cell->SetProperty(WNDPROP_LABEL, &text);
  }
  if (focus) GKWnd::SetFocus();
  m_editor.Show(false);
  if (m_editor.parent == this) RemoveChild(&m_editor);
}

void GKiupMatrix::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  m_list.SetPosition(newX, newY);
}

void GKiupMatrix::SetSize(float newWidth, float newHeight) {
  width = newWidth;
  height = newHeight;
  UpdateClipRect();
  UpdateLayout();
  m_list.SetSize(newWidth, newHeight);
}

CmdTarget* GKiupMatrix::SetFocus() { return m_list.SetFocus(); }

// Commands are sorted by code for panning, then by sender: the editor, the list, and last the
// widgets placed in cells. An edit ends with its text stored on Enter or loss of focus, and
// dropped on Escape.
void GKiupMatrix::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  // A callback may destroy the matrix: this widget stays allocated until
  // the dispatch ends, and a matrix whose element went raises nothing.
  const WindowDispatchScope scope;
  if (!m_data) return;
  Ihandle* e = m_data->element;
  if (code >= WNDCMD_PANBEGIN && code <= WNDCMD_PANEND) {
    koControlPassOn(this, code, data);
    return;
  }
  if (sender == m_editor.id) {
    if (code == WNDCMD_ENTER) EndEdit(true, true);
    else if (code == WNDCMD_ESCAPE) EndEdit(false, true);
    else if (code == WNDCMD_EDITLOSTFOCUS) EndEdit(true, false);
    else koControlPassOn(this, code, data);
    return;
  }
  if (sender == m_list.id) {
    switch (code) {
      case WNDCMD_LISTSELECT:
      case WNDCMD_ROWRIGHTCLICK:
        // Only a cell of the grid can become current.
        if (PackedRow(data) < m_list.RowCount() && PackedColumn(data) < m_list.ColumnCount())
          MoveCurrent(PackedRow(data), PackedColumn(data));
        return;
      case WNDCMD_HEADERCLICK:
        koControlRaise(e, "CLICK_CB", {Ivalue::Int(0), Ivalue::Int(data ? data->words[0] : 0), Ivalue::String(kClickStatus)});
        return;
      case WNDCMD_LISTACTIVATE:
        EditCurrent();
        return;
      case WNDCMD_ROWDRAG:
        koControlRaise(e, "BEGINDRAG_CB", {Ivalue::Int(data ? data->words[0] : 0)});
        return;
      case 170:
      case 171:
      case 172:
        koCallButtonCb(e, this, data ? data->words[0] : 0, 0, 0, g_last_input.mouseCode | g_last_input.keyModifiers,
                       false);
        return;
      default:
        return;
    }
  }
  if (code == WNDCMD_MOUSEENTER) {
    float px = 0, py = 0;
    if (g_mouse_cursor) {
      px = g_mouse_cursor->CursorX();
      py = g_mouse_cursor->CursorY();
    }
    // The command's own data is not used for the position; it comes from the cursor. A matrix that
    // holds the capture goes on reporting moves outside its bounds, but only those that land on a
    // cell.
    if ((IsEnabled() && HitTest(px, py)) || CaptureTarget == this) {
      const int32_t row = m_list.RowAt(px, py);
      const int32_t column = row >= 0 ? m_list.ColumnAt(row, px, py) : -1;
      if (row >= 0 && column >= 0) koControlRaiseFound(e, "MOUSEMOVE_CB", {Ivalue::Int(row + 1), Ivalue::Int(column)});
    }
    return;
  }
  // Toggles and buttons placed in cells keep working.
  for (int32_t r = 0; r < m_list.RowCount(); ++r)
    for (int32_t c = 0; c < m_list.ColumnCount(); ++c) {
      GKWnd* cell = m_list.Cell(r, c);
      if (!cell || cell->id != sender) continue;
      Ihandle* element = koElementOfTarget(cell);
      if (element && element->type && (std::strcmp(element->type, "toggle") == 0 || std::strcmp(element->type, "button") == 0))
        koToggleAction(element, cell, code);
      return;
    }
}

int GKiupMatrix::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  const WindowDispatchScope scope;
  if (pressed && m_data) {
    Ihandle* e = m_data->element;
    // Asked before the callback runs, because afterwards the element may be gone. With a K_ANY
    // callback, only IUP_CONTINUE lets the key go on to the base window.
    const bool answers = koGetCallback(e, "K_ANY") != nullptr;
    const int result = koControlRaiseFound(e, "K_ANY", {Ivalue::Int(key)});
    if (answers && result != IUP_CONTINUE) return result;
    // A matrix whose element went takes the key no further.
    if (!m_data) return 1;
  }
  return GKWnd::HandleKey(key, pressed, mods);
}

int GKiupMatrix::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  const WindowDispatchScope scope;
  if (!m_data) return 0;
  Ihandle* e = m_data->element;
  const char* name = IupGetAttribute(e, "BUTTON_CB");
  if (CaptureTarget != this || !name || !IupGetFunction(name)) return 0;
  char status[32] = {};
  koButtonStatus(status, code | mods);
  // The code is split into its value without the low three bits and its lowest bit: 0x0B gives 8
  // and 1. Coordinates lose their fraction, so 12.9 is sent as 12.
  const int result = koControlRaiseFound(e, "BUTTON_CB", {Ivalue::Int(code & 0xFFFFF8), Ivalue::Int(code & 1),
                                                         Ivalue::Int(static_cast<int32_t>(px)),
                                                         Ivalue::Int(static_cast<int32_t>(py)), Ivalue::String(status)});
  if (result == IUP_CLOSE && m_data) koCloseDialog(this);
  return 1;
}

int32_t GKiupMatrix::ColumnAlignment(int32_t column) const {
  return column >= 0 && static_cast<size_t>(column) < m_alignments.size() ? m_alignments[static_cast<size_t>(column)]
                                                                          : 1;
}

// The list must already have its new columns, because the final resize cuts or pads to the list's
// count. With {1, 0} and two columns of alignment 2 inserted at 1, the result is {1, 2, 2, 0}.
void GKiupMatrix::InsertAlignment(int32_t column, int32_t alignment, int32_t count) {
  if (column < 0 || count < 0) return;
  if (static_cast<size_t>(column) > m_alignments.size()) column = static_cast<int32_t>(m_alignments.size());
  m_alignments.insert(m_alignments.begin() + column, static_cast<size_t>(count), alignment);
  m_alignments.resize(static_cast<size_t>(m_list.ColumnCount()), 1);
}

void GKiupMatrix::SetColumnAlignment(int32_t column, int32_t alignment) {
  if (column < 0 || column >= m_list.ColumnCount()) return;
  m_alignments.resize(static_cast<size_t>(m_list.ColumnCount()), 1);
  m_alignments[static_cast<size_t>(column)] = alignment;
  for (int32_t r = 0; r < m_list.RowCount(); ++r) {
    GKWnd* cell = m_list.Cell(r, column);
    if (!cell) break;
    cell->SetProperty(WNDPROP_ALIGNMENT, &alignment);
  }
}

void GKiupMatrix::Override(GKWnd* cell, const Colour& srgb) {
  if (!cell) return;
  if (srgb[3] >= 0) {
    overrides[cell] = srgb;
    // Shown directly, even on a marked line; the next PaintCell there goes by CellColour again,
    // where the highlight comes before the override.
    SetCellColour(cell, srgb);
  } else {
    overrides.erase(cell);
    SetCellColour(cell, normal);
  }
}

void GKiupMatrix::SetHeaderTextColour(int32_t column, const Colour& srgb) {
  float linear[4];
  // The list's field for later headers holds a linear colour, while the existing button is given
  // the sRGB one. The field is set even when the column doesn't exist.
  CopyColorToLinear(srgb.data(), linear);
  std::memcpy(m_list.headerTextColor, linear, sizeof linear);
  if (column < 0 || column >= m_list.ColumnCount()) return;
  if (GKButton* header = m_list.ColumnEntry(column).header.get()) header->SetFgColor(srgb.data());
}

void GKiupMatrix::SetLineHeight(int32_t line, float h) {
  const int32_t row = line - 1;
  if (row < 0 || row >= m_list.RowCount()) return;
  for (int32_t c = 0; c < m_list.ColumnCount(); ++c) {
    GKWnd* cell = m_list.Cell(row, c);
    if (!cell) break;
    cell->SetSize(cell->width, h);
  }
}

void GKiupMatrix::SetMarked(const char* value) {
  if (!value) return;
  const size_t length = std::strlen(value);
  // Characters missing at the end count as "0".
  const auto on = [value, length](size_t i) { return i < length && value[i] == '1'; };
  const int32_t n = m_list.ColumnCount(), rows = m_list.RowCount();
  if (value[0] == 'C' || value[0] == 'c') {
    for (int32_t c = 1; c < n; ++c) Mark(-1, c, on(static_cast<size_t>(c)));
  } else if (value[0] == 'L' || value[0] == 'l') {
    for (int32_t k = 1; k <= rows; ++k) Mark(k - 1, -1, on(static_cast<size_t>(k)));
  } else {
    const size_t group = n > 1 ? static_cast<size_t>(n - 1) : 0;
    for (int32_t k = 0; k < rows; ++k)
      for (int32_t j = 1; j < n; ++j) Mark(k, j, on(static_cast<size_t>(k) * group + static_cast<size_t>(j - 1)));
  }
}

void GKiupMatrix::GetMarked(std::string& out) const {
  out.clear();
  if (!m_data) return;
  const int32_t n = m_list.ColumnCount(), rows = m_list.RowCount();
  switch (m_data->markMode) {
    case 1:
      out.assign(1, 'C');
      out.append(static_cast<size_t>(n > 1 ? n - 1 : 0), '0');
      return;
    case 2:
      // One character per line follows the letter, so three lines with the second marked give
      // "L010", a form SetMarked reads back.
      out.assign(1, 'L');
      for (int32_t r = 0; r < rows; ++r) out += RowMarked(r) ? '1' : '0';
      return;
    case 3:
      for (int32_t c = 1; c < n; ++c)
        for (int32_t r = 0; r < rows; ++r) out += RowMarked(r) ? '1' : '0';
      return;
    default:
      return;
  }
}
