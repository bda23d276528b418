// The tree: its first node, where inserted nodes go and how deep, the
// deletion modes and the current node they leave, the rows the nodes show as,
// keys, pointer buttons, drags, long presses and the selection colours.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gk/widgets/gktree.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

using Sent = std::vector<std::pair<int32_t, int32_t>>;

class TreeTest : public FontTest {
 protected:
  // A bordered tree at (100, 100), 300 x 200, in a shown parent: the rows
  // start at (101, 101), one indent (16) high each.
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    g_default_scrollbar_width = 16;
    Place(parent, 0, 0, 1920, 1080);
    tree = std::make_unique<GKTree>(&owner, &parent);
    Place(*tree, 100, 100, 300, 200);
  }
  void TearDown() override {
    tree.reset();
    FontTest::TearDown();
  }
  void InstallImages() {
    InstallPage("images/treeleaf.png", 4, 4);
    InstallPage("images/treebranchexpanded.png", 4, 4);
    InstallPage("images/treebranchcollapsed.png", 4, 4);
    tree.reset();
    tree = std::make_unique<GKTree>(&owner, &parent);
    Place(*tree, 100, 100, 300, 200);
  }
  // root > A > a1, root > B > b1, with B collapsed: nodes 0 to 4.
  void Build() {
    EXPECT_EQ(tree->InsertNode(0, "B", false), 1);
    EXPECT_EQ(tree->InsertNode(1, "b1", true), 2);
    EXPECT_EQ(tree->InsertNode(0, "A", false), 1);  // right after the root, before B
    EXPECT_EQ(tree->InsertNode(1, "a1", true), 2);
    tree->SetNodeExpanded(3, 0);
    owner.commands.clear();
  }
  Sent Commands() const {
    Sent got;
    for (const auto& c : owner.commands)
      if (c.code != WNDCMD_FOCUS && c.code != WNDCMD_MOUSEENTER && c.code != WNDCMD_MOUSELEAVE)
        got.emplace_back(c.code, c.data.words[0]);
    return got;
  }
  std::vector<int32_t> Depths() const {
    std::vector<int32_t> d;
    for (int32_t i = 0; i < tree->NodeCount(); ++i) d.push_back(tree->Node(i).depth);
    return d;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (int32_t i = 0; i < tree->NodeCount(); ++i) t.push_back(tree->Node(i).title);
    return t;
  }
  // The middle of row r, at x.
  static float RowY(int32_t r) { return 101 + 16.0f * static_cast<float>(r) + 8; }
  std::vector<float> Background(int32_t node) const {
    const GKIcon* b = tree->Node(node).label->Background();
    if (!b) return {};
    return {b->Color()[0], b->Color()[1], b->Color()[2], b->Color()[3]};
  }

  RecordingTarget owner{"owner", nullptr};
  RecordingWindow parent{"parent", &trace, nullptr};
  std::unique_ptr<GKTree> tree;
};

TEST_F(TreeTest, ANewTreeHoldsOneCurrentBranchAndToldNobody) {
  EXPECT_EQ(tree->NodeCount(), 1);
  EXPECT_EQ(tree->Current(), 0);
  EXPECT_FALSE(tree->Node(0).IsLeaf());
  EXPECT_TRUE(tree->Node(0).IsExpanded());
  EXPECT_EQ(tree->Node(0).depth, 0);
  EXPECT_STREQ(tree->GetNodeTitle(0), "");
  EXPECT_EQ(tree->GetNodeTitle(1), nullptr);
  EXPECT_TRUE(owner.commands.empty());
  EXPECT_EQ(tree->kind, WNDKIND_TREE);
  EXPECT_EQ(tree->atomic, 1);
  // Stored for the toolkit's control: white, no user pointer.
  EXPECT_EQ(tree->Node(0).colour[0], 1.0f);
  EXPECT_EQ(tree->Node(0).userData, nullptr);
}

TEST_F(TreeTest, InsertedNodesGoAfterTheirNodeOneLevelBelowABranch) {
  EXPECT_EQ(tree->InsertNode(0, "b1", false), 1);   // below the root branch
  EXPECT_EQ(tree->InsertNode(1, "b2", false), 2);   // below b1
  EXPECT_EQ(tree->InsertNode(2, "leaf", true), 3);  // depth 3 below b2
  EXPECT_EQ(tree->InsertNode(3, "leaf2", true), 4); // after a leaf: its depth
  EXPECT_EQ(tree->InsertNode(1, "b3", false), 2);   // right after b1
  EXPECT_EQ(Depths(), (std::vector<int32_t>{0, 1, 2, 2, 3, 3}));
  EXPECT_TRUE(tree->Node(2).IsExpanded());
  EXPECT_FALSE(tree->Node(3).IsLeaf());
  EXPECT_TRUE(tree->Node(4).IsLeaf());
  // Past the end, or negative with no current node: after the last node.
  EXPECT_EQ(tree->InsertNode(99, "end", true), 6);
  tree->SelectNode(-1, false);
  EXPECT_EQ(tree->InsertNode(-1, "end2", true), 7);
  EXPECT_EQ(Depths().back(), 3);
  // Negative: after the current node, which stays the same node.
  tree->SelectNode(4, false);
  EXPECT_EQ(tree->InsertNode(1, "early", true), 2);
  EXPECT_EQ(tree->Current(), 5);
  EXPECT_EQ(tree->Node(5).title, "leaf");
  EXPECT_EQ(tree->InsertNode(-1, "after", true), 6);
  EXPECT_EQ(tree->Node(6).depth, 3);
  tree->newBranchesExpanded = 0;
  EXPECT_FALSE(tree->Node(tree->InsertNode(0, "shut", false)).IsExpanded());
  EXPECT_TRUE(owner.commands.empty());
}

TEST_F(TreeTest, DeletionModesKeepTheRootAndMoveTheCurrentNodeQuietly) {
  struct Case {
    const char* what;
    int32_t current, index, mode, answer;
    std::vector<std::string> left;
    int32_t currentAfter;
    std::vector<int32_t> marked;
  };
  // Nodes: "" (root), A, a1, B, b1 (B collapsed).
  const std::vector<Case> cases = {
      {"mode 1 on the root", 0, 0, 1, 1, {"", "A", "a1", "B", "b1"}, 0, {}},
      {"mode 3", 2, 0, 3, 1, {""}, 0, {}},
      {"mode 2 without marks", 4, 0, 2, 1, {"", "A", "a1", "B", "b1"}, 4, {}},
      {"mode 2 with marks", 4, 0, 2, 1, {"", "B"}, 1, {1, 4}},
      {"mode 0 on a branch", 4, 3, 0, 1, {"", "A", "a1", "B"}, 3, {}},
      {"mode 0 on a leaf", 2, 2, 0, 0, {"", "A", "a1", "B", "b1"}, 2, {}},
      {"the current node by a negative index", 1, -1, 1, 1, {"", "B", "b1"}, 0, {}},
      {"current leaf, next elsewhere: the previous", 2, 2, 1, 1, {"", "A", "B", "b1"}, 1, {}},
      {"a node before the current one", 4, 1, 1, 1, {"", "B", "b1"}, 2, {}},
      {"the last node, current", 4, 4, 1, 1, {"", "A", "a1", "B"}, 3, {}},
      {"an unknown mode", 2, 2, 7, 0, {"", "A", "a1", "B", "b1"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree = std::make_unique<GKTree>(&owner, &parent);
    Build();
    for (int32_t m : c.marked) tree->Node(m).nodeFlags |= GKTreeNode::kMarked;
    tree->SelectNode(c.current, false);
    EXPECT_EQ(tree->DeleteNodes(c.index, c.mode), c.answer);
    EXPECT_EQ(Titles(), c.left);
    EXPECT_EQ(tree->Current(), c.currentAfter);
    EXPECT_TRUE(Commands().empty());
    if (c.answer) {
      EXPECT_FALSE(tree->RowsDirty());
    }
  }
  // A current leaf whose next node has its depth: that node.
  tree = std::make_unique<GKTree>(&owner, &parent);
  Build();
  EXPECT_EQ(tree->InsertNode(2, "a2", true), 3);
  tree->SelectNode(2, false);
  tree->DeleteNodes(2, 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"", "A", "a2", "B", "b1"}));
  EXPECT_EQ(tree->Current(), 2);
  EXPECT_TRUE(Commands().empty());
  // Deleting a current branch: the nearest preceding node not deeper.
  tree = std::make_unique<GKTree>(&owner, &parent);
  Build();
  tree->SelectNode(3, false);
  tree->DeleteNodes(3, 1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"", "A", "a1"}));
  EXPECT_EQ(tree->Current(), 1);
  EXPECT_EQ(Background(1)[3], 1.0f);  // shown as current
}

TEST_F(TreeTest, RowsShowVisibleNodesIndentedAndKeepTheScroll) {
  InstallImages();
  Build();
  tree->SetNodeImage(4, "");  // b1 without an image
  tree->Draw(&gl);
  ASSERT_FALSE(tree->RowsDirty());
  // B is collapsed: b1 has no row and its row window is detached.
  const std::vector<int32_t> rows = {0, 1, 2, 3, -1};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const GKTreeNode& n = tree->Node(i);
    EXPECT_EQ(n.row, rows[static_cast<size_t>(i)]);
    if (n.row < 0) continue;
    EXPECT_EQ(tree->NodeOfRow(n.row), i);
    EXPECT_FLOAT_EQ(n.rowWindow->y, 101 + 16.0f * static_cast<float>(n.row));
    EXPECT_FLOAT_EQ(n.icon->x, 101 + 16.0f * static_cast<float>(n.depth));
    EXPECT_FLOAT_EQ(n.label->x, n.icon->x + 16);
    EXPECT_TRUE(n.icon->IsShown());
  }
  EXPECT_EQ(tree->Node(4).rowWindow->parent, nullptr);
  EXPECT_EQ(tree->Node(3).icon->Texture(), tree->Node(3).image.Get());

  // Expanded, b1 shows with its label where the icon would be.
  tree->SetNodeExpanded(3, 1);
  EXPECT_TRUE(tree->RowsDirty());
  tree->Draw(&gl);
  const GKTreeNode& b1 = tree->Node(4);
  EXPECT_EQ(b1.row, 4);
  EXPECT_FALSE(b1.icon->IsShown());
  EXPECT_FLOAT_EQ(b1.label->x, 101 + 32);
  EXPECT_EQ(tree->Node(3).icon->Texture(), tree->Node(3).expandedImage.Get());

  // The vertical scroll survives a rebuild.
  for (int i = 0; i < 30; ++i) tree->InsertNode(4, "more", true);
  tree->Draw(&gl);
  tree->SetVScroll(50);
  tree->SetNodeTitle(2, "renamed");
  tree->Draw(&gl);
  EXPECT_FLOAT_EQ(tree->VScroll(), 50);
  EXPECT_EQ(tree->Node(2).label->Text()->text, "renamed");

  // A new font size is the new indent and row height.
  tree->SetVScroll(0);
  tree->SetFontSize(24);
  tree->Draw(&gl);
  const GKTreeNode& a1 = tree->Node(2);
  EXPECT_FLOAT_EQ(a1.rowWindow->y, 101 + 24 * 2);
  EXPECT_FLOAT_EQ(a1.icon->x, 101 + 24 * 2);
  EXPECT_FLOAT_EQ(a1.icon->width, 24);
  EXPECT_FLOAT_EQ(a1.label->x, 101 + 24 * 3);
  EXPECT_FLOAT_EQ(a1.label->fontHeight, 24);
}

TEST_F(TreeTest, KeysMoveTheSelectionExpandCollapseAndPassOnAtTheEnds) {
  Build();
  tree->Draw(&gl);
  struct Case {
    const char* what;
    int32_t current, key;
    Sent sent;
    int32_t currentAfter;
    bool passedOn;
  };
  const std::vector<Case> cases = {
      {"Backspace: the parent", 2, KEY_BACKSPACE, {{161, 2}, {162, 1}}, 1, false},
      {"Backspace without a current node", -1, KEY_BACKSPACE, {}, -1, false},
      {"Right on a collapsed branch", 3, KEY_RIGHT, {{166, 3}}, 3, false},
      {"Right on an expanded branch: its child", 1, KEY_RIGHT, {{161, 1}, {162, 2}}, 2, false},
      {"Enter on a leaf: nothing, passed on", 2, KEY_ENTER, {}, 2, true},
      {"Left on an expanded branch", 1, KEY_LEFT, {{167, 1}}, 1, false},
      {"Left on a leaf: the parent", 2, KEY_PAD_LEFT, {{161, 2}, {162, 1}}, 1, false},
      {"Up: the row above", 3, KEY_UP, {{161, 3}, {162, 2}}, 2, false},
      {"Up at node 0 passes on", 0, KEY_PAD_UP, {}, 0, true},
      {"Down: the row below", 1, KEY_PAD_DOWN, {{161, 1}, {162, 2}}, 2, false},
      {"Down at the last row passes on", 3, KEY_PAD_DOWN, {}, 3, true},
      {"End: the last node, inside a collapsed branch", 1, KEY_END, {{161, 1}, {162, 4}}, 4, false},
      {"Home", 3, KEY_HOME, {{161, 3}, {162, 0}}, 0, false},
      {"F4", 2, GKTree::kKeyF4, {{164, 2}}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree->SetNodeExpanded(1, 1);
    tree->SetNodeExpanded(3, 0);
    tree->SelectNode(c.current, false);
    owner.commands.clear();
    trace.clear();
    EXPECT_EQ(tree->HandleKey(c.key, 1, 0) != 0, !c.passedOn);
    EXPECT_EQ(Commands(), c.sent);
    EXPECT_EQ(tree->Current(), c.currentAfter);
    EXPECT_EQ(!trace.empty(), c.passedOn);
  }
  // Without pass-on the ends keep the key.
  tree->passNavigation = 0;
  tree->SelectNode(0, false);
  trace.clear();
  EXPECT_EQ(tree->HandleKey(KEY_PAD_UP, 1, 0), 0);
  EXPECT_TRUE(trace.empty());
}

TEST_F(TreeTest, PointerButtonsToggleActivateAndRightClick) {
  InstallImages();
  Build();
  tree->Draw(&gl);
  const int32_t dbl = MOUSE_LEFT | MOUSE_PRESSED | GKListBox::kDoubleClick;
  struct Case {
    const char* what;
    int32_t code;
    float x, y;
    Sent sent;
  };
  // Node 1 (A, depth 1): icon 117-133, label from 133; node 2 (a1) below.
  const std::vector<Case> cases = {
      {"double click on a branch icon toggles it", dbl, 120, RowY(1), {{167, 1}}},
      {"again", dbl, 120, RowY(1), {{166, 1}}},
      {"double click on a branch label", dbl, 200, RowY(1), {{164, 1}}},
      {"double click on a leaf icon", dbl, 136, RowY(2), {{164, 2}}},
      {"double click left of the icon", dbl, 105, RowY(1), {}},
      {"right release", MOUSE_RIGHT, 200, RowY(2), {{163, 2}}},
      {"right press", MOUSE_RIGHT | MOUSE_PRESSED, 200, RowY(2), {}},
      {"left release over a row", MOUSE_LEFT, 200, RowY(2), {}},
      {"a press below the rows clears the current node", MOUSE_LEFT | MOUSE_PRESSED, 200, 250, {{161, 0}, {162, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree->SelectNode(0, false);
    owner.commands.clear();
    EXPECT_EQ(tree->HandleMouseButton(c.code, c.x, c.y, 0), 1);
    EXPECT_EQ(Commands(), c.sent);
    tree->Draw(&gl);
  }
  EXPECT_EQ(FocusTarget, tree.get());
  // Expanding an expanded branch says nothing.
  owner.commands.clear();
  tree->SetNodeExpanded(1, 1);
  tree->SetNodeExpanded(2, 0);  // a leaf
  EXPECT_TRUE(Commands().empty());
}

TEST_F(TreeTest, APressThenAMoveOrAHeldSecondStartsOneDrag) {
  Build();
  tree->Draw(&gl);
  // A press selects; a move of 5 pixels is not yet a drag, 6 is, once.
  tree->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, RowY(2), 0);
  EXPECT_EQ(CaptureTarget, tree.get());
  tree->HandleMouseMove(205, RowY(2), 0);
  EXPECT_EQ(Commands(), (Sent{{161, 0}, {162, 2}}));
  tree->HandleMouseMove(206, RowY(2), 0);
  tree->HandleMouseMove(240, RowY(3), 0);
  EXPECT_EQ(Commands(), (Sent{{161, 0}, {162, 2}, {168, 2}}));
  EXPECT_EQ(CaptureTarget, nullptr);
  tree->HandleMouseButton(MOUSE_LEFT, 240, RowY(3), 0);
  EXPECT_EQ(Commands().size(), 3u);

  // A long press: one drag notice after a second; the release adds nothing.
  tree->flags |= WNDFLAG_LONGPRESS;
  owner.commands.clear();
  tree->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, RowY(1), 0);
  EXPECT_EQ(tree->m_enableupdates, 1);
  tree->Update(0.5f);
  EXPECT_EQ(Commands(), (Sent{{161, 2}, {162, 1}}));
  tree->Update(0.5f);
  tree->Update(0.5f);
  EXPECT_EQ(Commands(), (Sent{{161, 2}, {162, 1}, {168, 1}}));
  EXPECT_EQ(tree->m_enableupdates, 0);
  EXPECT_EQ(CaptureTarget, nullptr);
  tree->HandleMouseMove(260, RowY(3), 0);
  tree->HandleMouseButton(MOUSE_LEFT, 260, RowY(3), 0);
  EXPECT_EQ(Commands().size(), 3u);
  // The next press is an ordinary one again.
  tree->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, RowY(2), 0);
  EXPECT_EQ(Commands().back(), (std::pair<int32_t, int32_t>{162, 2}));
}

TEST_F(TreeTest, TheCurrentLabelShowsWhetherTheTreeHasTheFocus) {
  Build();
  const std::vector<float> focused = {0, 0.67f, 0.7f, 1}, unfocused = {0.5f, 0.5f, 0.5f, 1}, none = {0, 0, 0, 0};
  tree->SelectNode(2, false);
  EXPECT_EQ(Background(2), unfocused);
  tree->SetFocus();
  EXPECT_EQ(Background(2), focused);
  tree->SelectNode(1, false);
  EXPECT_EQ(Background(2), none);
  EXPECT_EQ(Background(1), focused);
  RecordingTarget other{"other", nullptr};
  other.SetFocus();
  EXPECT_EQ(Background(1), unfocused);
}

// An owner's callback may destroy the tree while the tree tells it of a
// change (a script's selection callback closing its dialog): the tree then
// stops where it was and touches nothing of itself (the sanitizers see any
// later touch).
TEST_F(TreeTest, AnOwnerThatDestroysTheTreeWhileToldLeavesItAlone) {
  class DestroyingOwner : public CmdTarget {
   public:
    explicit DestroyingOwner(std::unique_ptr<GKTree>& tree) : m_tree(tree) {}
    void HandleCommand(CmdId, int32_t code, const CmdData*) override {
      if (code == destroyOn) m_tree.reset();
    }
    int32_t destroyOn = 0;

   private:
    std::unique_ptr<GKTree>& m_tree;
  };
  struct Case {
    const char* what;
    int32_t destroyOn;
    std::function<void(GKTree&)> act;
  };
  const std::vector<Case> cases = {
      {"a key's deselection", WNDCMD_NODEDESELECT, [](GKTree& t) { t.HandleKey(KEY_DOWN, 1, 0); }},
      {"a key's selection", WNDCMD_NODESELECT, [](GKTree& t) { t.HandleKey(KEY_DOWN, 1, 0); }},
      {"a press's focus", WNDCMD_FOCUS, [](GKTree& t) { t.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, RowY(2), 0); }},
      {"a press's deselection", WNDCMD_NODEDESELECT,
       [](GKTree& t) { t.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, RowY(2), 0); }},
      {"a press below the rows", WNDCMD_NODEDESELECT,
       [](GKTree& t) { t.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, 250, 0); }},
      {"a long press's selection", WNDCMD_NODESELECT,
       [](GKTree& t) {
         t.flags |= WNDFLAG_LONGPRESS;
         t.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 200, RowY(1), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyingOwner destroyer(tree);
    tree = std::make_unique<GKTree>(&destroyer, &parent);
    Place(*tree, 100, 100, 300, 200);
    Build();
    tree->Draw(&gl);
    tree->SelectNode(0, false);
    destroyer.destroyOn = c.destroyOn;
    c.act(*tree);
    EXPECT_FALSE(tree);
    tree.reset();
  }
}

}  // namespace
}  // namespace widgettest
