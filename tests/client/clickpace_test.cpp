// A player's clicks at a person's pace, through the program's own handlers
// of the window's pointer: the pointer moves onto each target before it
// presses there, and a second press follows the first by 100-450 ms. A
// press on another target is a click of its own there (the text takes the
// focus and what is typed, the list's row is selected, the tree's node
// becomes current, the matrix's cell becomes current); two presses at one
// spot within 500 ms stay a double click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/input/inputdispatch.h"
#include "gk/gameclock.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gktree.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/wndtypes.h"
#include "iup/ihandle.h"
#include "tests/client/elementscripttest.h"

namespace {

struct Point {
  float x = -1, y = -1;
  bool Found() const { return x >= 0; }
};

// The first list box at or below w (a matrix keeps its grid in one).
GKListBox* ListBoxIn(GKWnd* w) {
  if (!w) return nullptr;
  if (auto* list = dynamic_cast<GKListBox*>(w)) return list;
  for (GKWnd* child = w->firstChild; child; child = child->nextSibling)
    if (GKListBox* list = ListBoxIn(child)) return list;
  return nullptr;
}

// A point of the list's row (and column, when one is asked for), looked for
// over the list's own rectangle: its rows' geometry is the list's.
Point PointOfRow(GKListBox* list, int32_t row, int32_t column = -1) {
  if (!list) return {};
  for (float y = list->y + 1; y < list->y + list->height; y += 1)
    for (float x = list->x + 4; x < list->x + list->width; x += 4)
      if (list->RowAt(x, y) == row && (column < 0 || list->ColumnAt(row, x, y) == column)) return {x + 2, y + 2};
  return {};
}

// A point on the label of the tree's node.
Point PointOfNodeLabel(GKTree* tree, int32_t node) {
  if (!tree) return {};
  for (float y = tree->y + 1; y < tree->y + tree->height; y += 1)
    for (float x = tree->x + 1; x < tree->x + tree->width; x += 2) {
      const int32_t part = tree->HitNodePart(node, x, y);
      if ((part == GKTree::kPartBranchLabel || part == GKTree::kPartLeafLabel) &&
          tree->HitNodePart(node, x + 4, y + 4) == part)
        return {x + 2, y + 2};
    }
  return {};
}

Point Middle(GKWnd* w) { return w ? Point{w->x + w->width / 2, w->y + w->height / 2} : Point{}; }

class ClickPace : public clienttest::ElementScriptTest {
 protected:
  void SetUp() override {
    g_ui_size_index = 0;
    g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
    ResetInputDispatch();
    ASSERT_EQ(Run(R"(
      log = {}
      local function say(s) log[#log + 1] = s end
      iup.dblclickhandler = function(object) say('double click') return 1 end
      button = iup.button{title = 'Go', rastersize = '120x40', action = function() say('button') end}
      text = iup.text{rastersize = '220x30', getfocus_cb = function() say('text focus') end}
      other = iup.text{rastersize = '220x30', value = ''}
      list = iup.list{['1'] = 'one', ['2'] = 'two', ['3'] = 'three', rastersize = '220x90',
        action = function(self, t, item, state) if state ~= 0 then say('list ' .. item .. ' ' .. state) end end}
      tree = iup.tree{rastersize = '220x120',
        selection_cb = function(self, id, status) if status == 1 then say('tree select ' .. id) end end,
        renamenode_cb = function(self, id) say('tree activate ' .. id) end}
      matrix = iup.matrix{numlin = 3, numcol = 2, rastersize = '220x120',
        enteritem_cb = function(self, l, c) say('matrix enter ' .. l .. ':' .. c) end,
        edition_cb = function(self, l, c, mode) say('matrix edit ' .. l .. ':' .. c) end}
      dialog = iup.dialog{iup.vbox{button, other, text, list, tree, matrix}; title = 'pace'}
      iup.ShowXY(dialog.handle, 0, 0)
      tree.addleaf0 = 'leaf a'
      tree.addleaf1 = 'leaf b'
      for l = 1, 3 do for c = 1, 2 do matrix[l .. ':' .. c] = 'cell' .. l .. c end end
    )"),
              "");
    for (int i = 0; i < 3; ++i) Frame();
  }

  GKWnd* Native(const char* name) {
    Ihandle* e = Element(std::string(name) + ".handle");
    return e ? e->native : nullptr;
  }

  // A press and its release where the pointer was moved to first.
  void Press(Point p) {
    SessionMotionCallback(p.x, p.y, 0, 0, 0, nullptr);
    SessionMouseCallback(MOUSE_LEFT | MOUSE_PRESSED, p.x, p.y, 0, 0, 0, nullptr);
    g_fixed_time += 40;
    SessionMouseCallback(MOUSE_LEFT, p.x, p.y, 0, 0, 0, nullptr);
  }
  // The pointer travels from a to b over a few moves, as a hand moves it.
  void Travel(Point a, Point b) {
    for (int i = 1; i <= 4; ++i)
      SessionMotionCallback(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4, 0, 0, 0, nullptr);
  }
  // First one click, then gapMs after its press a click at the second
  // point; the script's log of both.
  std::vector<std::string> TwoClicks(Point first, Point second, int gapMs) {
    g_fixed_time += 2000;
    Run("log = {}");
    Press(first);
    Travel(first, second);
    g_fixed_time += gapMs - 40;
    Press(second);
    return Logged();
  }
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    for (int i = 1;; ++i) {
      const std::string line = Get("log[" + std::to_string(i) + "]");
      if (line == "nil") return lines;
      lines.push_back(line);
    }
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) SessionCharCallback(static_cast<unsigned char>(*c), nullptr);
  }
};

using Lines = std::vector<std::string>;

TEST_F(ClickPace, AQuickClickOnAnotherTargetIsAClickThere) {
  const Point go = Middle(Native("button"));
  GKListBox* list = ListBoxIn(Native("list"));
  GKListBox* grid = ListBoxIn(Native("matrix"));
  auto* tree = dynamic_cast<GKTree*>(ListBoxIn(Native("tree")));
  ASSERT_TRUE(go.Found());
  ASSERT_TRUE(list && grid && tree);
  for (int gap : {100, 250, 450}) {
    SCOPED_TRACE(gap);
    // The button, then the text: the text takes the focus and the keys.
    Run("text.value = ''");
    EXPECT_EQ(TwoClicks(go, Middle(Native("text")), gap), (Lines{"button", "text focus"}));
    Type("abc");
    EXPECT_EQ(Get("text.value"), "abc");
    // One row, then the next: two selections, no activation.
    EXPECT_EQ(TwoClicks(PointOfRow(list, 0), PointOfRow(list, 1), gap), (Lines{"list 1 1", "list 2 1"}));
    // One node, then another: the second becomes current, none renamed.
    EXPECT_EQ(TwoClicks(PointOfNodeLabel(tree, 1), PointOfNodeLabel(tree, 2), gap),
              (Lines{"tree select 1", "tree select 2"}));
    // One cell, then the one below it: it becomes current, nothing edited.
    EXPECT_EQ(TwoClicks(PointOfRow(grid, 0, 1), PointOfRow(grid, 1, 1), gap),
              (Lines{"matrix enter 1:1", "matrix enter 2:1"}));
  }
}

TEST_F(ClickPace, TwoQuickPressesAtOneSpotStayADoubleClick) {
  GKListBox* list = ListBoxIn(Native("list"));
  GKListBox* grid = ListBoxIn(Native("matrix"));
  auto* tree = dynamic_cast<GKTree*>(ListBoxIn(Native("tree")));
  ASSERT_TRUE(list && grid && tree);
  const Point text = Middle(Native("text"));
  EXPECT_EQ(TwoClicks(text, text, 300), (Lines{"text focus", "double click"}));
  const Point row = PointOfRow(list, 2);
  EXPECT_EQ(TwoClicks(row, row, 300), (Lines{"list 3 1", "list 3 2", "list 3 1"}));
  const Point node = PointOfNodeLabel(tree, 1);
  EXPECT_EQ(TwoClicks(node, node, 300), (Lines{"tree select 1", "tree activate 1"}));
  const Point cell = PointOfRow(grid, 2, 2);
  EXPECT_EQ(TwoClicks(cell, cell, 300), (Lines{"matrix enter 3:2", "matrix edit 3:2"}));
  // Half a second later it is a click again.
  EXPECT_EQ(TwoClicks(row, row, 500), (Lines{"list 3 1", "list 3 1"}));
}

}  // namespace
