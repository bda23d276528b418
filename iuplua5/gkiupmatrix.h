#pragma once
// The widget of the toolkit's "matrix" control: a grid of cells on the
// engine's list box (column 0 the line titles, the header buttons the column
// titles), an editor over a text cell while it is edited, the current cell
// and the marked lines, and the commands of the list, the cells and the
// editor turned into the element's callbacks. Game thread only.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "gk/widgets/gkedit.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gkwnd.h"
#include "iuplua5/kocontrol.h"

class GKiupMatrix;

// The matrix element's record: made with its widget, freed with the element
// (the widget lets go of it first).
struct MatrixData : KoControlRecord {
  static constexpr char kKind[] = "matrix";
  Ihandle* element = nullptr;
  GKiupMatrix* widget = nullptr;
  int32_t currentLine = -1;    // list row of the current cell; -1 none
  int32_t currentColumn = -1;
  int32_t markMode = 0;        // 0 none, 1 columns, 2 lines, 3 cells
  // The answers of the reads, one per name, valid until read again.
  std::string marked;
  char lines[16] = {};
  char columns[16] = {};
};

class GKiupMatrix : public GKWnd {
 public:
  static constexpr uint8_t kKind = 10;
  using Colour = std::array<float, 4>;

  explicit GKiupMatrix(MatrixData* data);
  ~GKiupMatrix() override;

  GKListBox& List() { return m_list; }
  GKEdit& Editor() { return m_editor; }
  MatrixData* Data() const { return m_data; }
  // The element is going: no callback is raised from now on. The code that
  // raised the callback which destroyed the element finds the record gone
  // and ends its work.
  void Detach() { m_data = nullptr; }

  // ---- The grid.
  // A script's counts stop at these: every row and column is windows and
  // cell arrays, so a count of millions would take the client's memory
  // and freeze it while they are made.
  static constexpr int32_t kMaxRows = 16384;
  static constexpr int32_t kMaxColumns = 256;  // besides column 0
  // Appends rows until there are n (at most kMaxRows, said in the log when
  // more were asked for), each with an empty title cell: that of a row that
  // went, kept as it was made, else a new one.
  void GrowRows(int32_t n);
  // The row's cells leave the grid (text cells deleted, elements detached).
  void DeleteRow(int32_t row) { DeleteRows(row, 1); }
  // Up to count rows from the row on, as DeleteRow does each.
  void DeleteRows(int32_t row, int32_t count);
  // Up to count columns from the column on leave the grid, their cells as
  // DropCells lets them go (the current cell is let go when it was in the
  // first of them).
  void DeleteColumns(int32_t column, int32_t count);
  // The cells of those rows and columns leave the grid, as DropCell does.
  void DropCells(int32_t row, int32_t rows, int32_t column, int32_t columns);
  // A new text cell owned by the matrix.
  GKWnd* MakeTextCell(const char* text);
  bool IsTextCell(GKWnd* cell) const { return m_textCells.count(cell) != 0; }
  // The widget of an element the matrix holds, put in a cell: the matrix
  // owns its commands. A cell's window that leaves the grid some other way
  // (destroyed with its element, or taken by another window) is forgotten
  // by the grid's list, which tells the matrix (LoseCell).
  void AdoptElementCell(GKWnd* cell);
  // Takes a cell out: a text cell is deleted (a row's title cell that is
  // still as it was made is kept for a row to come); an element's widget
  // leaves, and its element with it when the matrix holds that element.
  void DropCell(GKWnd* cell);
  // The cell's text, null for an empty cell or one outside the grid.
  const char* CellText(int32_t row, int32_t column);
  // Column width w for the column and each cell down to the first empty.
  void SetColumnWidth(int32_t column, float w);
  void SetCellColour(GKWnd* cell, const Colour& srgb);
  // The colour a cell shows marked or not (callbacks first).
  Colour CellColour(int32_t row, int32_t column, bool marked);
  bool RowMarked(int32_t row) const;
  // Marks or unmarks; a negative row or column stands for all of them.
  void Mark(int32_t row, int32_t column, bool on);
  // A text cell's colour as the colour rules give it.
  void PaintCell(int32_t row, int32_t column);

  // Column alignments: 0 centre, 1 left, 2 right (1 for a column that
  // does not exist).
  int32_t ColumnAlignment(int32_t column) const;
  // Count columns' alignments inserted at the column, for columns the list
  // has just inserted there.
  void InsertAlignment(int32_t column, int32_t alignment, int32_t count = 1);
  // The column's alignment and its cells' from line 1 to the first missing.
  void SetColumnAlignment(int32_t column, int32_t alignment);
  // A colour override (a negative alpha removes it and shows the normal
  // colour); shown at once.
  void Override(GKWnd* cell, const Colour& srgb);
  // The header button's title colour, and that of headers made later.
  void SetHeaderTextColour(int32_t column, const Colour& srgb);
  // Every cell of the line, from column 0 to the first empty, this high.
  void SetLineHeight(int32_t line, float h);
  // The marks as text: "C..." columns, "L..." lines, else groups per line.
  void SetMarked(const char* value);
  void GetMarked(std::string& out) const;

  // ---- Interaction.
  void MoveCurrent(int32_t row, int32_t column);
  void EditCurrent();
  // Ends the edit: keep stores the editor's text; focus gives the matrix
  // the focus.
  void EndEdit(bool keep, bool focus);

  // ---- Window slots.
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;
  CmdTarget* SetFocus() override;

  GKWnd* edited = nullptr;
  float visibleColumns = 4;
  float visibleLines = 3;
  float lineHeight = 16;
  Colour normal = {0.6f, 0.6f, 0.6f, 1.0f};
  Colour highlight = {0.4f, 0.4f, 0.4f, 1.0f};
  std::map<GKWnd*, Colour> overrides;

 private:
  // A text cell of the matrix's, which knows whether it is still a new
  // row's title cell as the matrix made it: anything that sets its text,
  // colours, size, flags or any other property changes that. Only the
  // list's placing of it does not, which the list does again for every
  // cell it takes.
  class TextCell final : public GKLabel {
   public:
    TextCell(GKiupMatrix& matrix, const char* text);
    bool AsMade() const { return m_title && !m_changed; }
    void MarkTitle() { m_title = true; }
    // The title colour, as a new row's title cell takes it.
    void PaintTitle(const Colour& srgb);

    void SetFlags(uint32_t word) override;
    void Show(bool on) override;
    void Disable(bool on) override;
    void SetSize(float newWidth, float newHeight) override;
    void SetProperty(int32_t property, const void* value) override;

   private:
    bool m_title = false;
    bool m_changed = false;
  };

  TextCell* NewTextCell(const char* text);
  // A new row's title cell: a spare one, else a new one.
  TextCell* NewTitleCell();
  // Keeps a title cell that left the grid as it was made for a row to
  // come; false when it is not such a cell.
  bool KeepTitle(TextCell* cell);

  // The grid's list: a cell that leaves it without the matrix dropping it
  // leaves the matrix's records too.
  class CellList : public GKListBox {
   public:
    explicit CellList(GKiupMatrix& matrix) : GKListBox(&matrix, &matrix), m_matrix(matrix) {}

   protected:
    void LoseCell(GKWnd* window) override;

   private:
    GKiupMatrix& m_matrix;
  };

  // The window left the grid: nothing of the matrix names it any more. It
  // may be half destroyed, so only its address is used.
  void ForgetCell(const GKWnd* window);

  MatrixData* m_data;
  CellList m_list;
  GKEdit m_editor;
  std::unordered_set<GKWnd*> m_textCells;  // every one a TextCell
  // Title cells of rows that went, as they were made; still text cells,
  // deleted with the matrix. A script that grows and cuts its rows by the
  // thousand would otherwise make and delete that many labels each time;
  // kept, they cost what the rows cost while they stood.
  std::vector<TextCell*> m_spareTitles;
  bool m_closing = false;
  std::vector<uint8_t> m_marks;  // per row
  std::vector<int32_t> m_alignments{0};  // per column, title column included
};
