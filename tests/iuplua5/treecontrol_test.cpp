// The "tree" control: its node attribute language on the engine's tree, the
// callbacks its node commands raise, and the C interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/widgets/gktree.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iuplua5/gkiuptree.h"
#include "tests/iuplua5/controlfixture.h"

namespace {

using controltest::g_seen;

// Gives each test a fresh tree element already mapped in a dialog. The tests look at it from two
// sides: through its attributes with Get, as a script would, and through the engine's tree beneath
// it with Widget.
class TreeControl : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    tree = IupCreate("tree", nullptr);
    ASSERT_NE(tree, nullptr);
    dialog = MapInDialog(tree);
  }
  void TearDown() override {
    // The colour test ends with linear lighting switched on, so it is switched off here for the
    // tests that follow.
    SetLinearLighting(false);
    ControlTest::TearDown();
  }
  GKTree& Widget() { return koControlRecordOf<ControlLink>(tree)->widget->Tree(); }
  // A null answer becomes "(null)", since a std::string cannot be built from a null pointer and a
  // missing attribute must show up in comparisons.
  std::string Get(const std::string& name) {
    const char* v = IupGetAttribute(tree, name.c_str());
    return v ? v : "(null)";
  }
  // Leaves titled "1" to "5" after the root, each at depth 1.
  void FiveLeaves() {
    // Each leaf goes in right behind the one before: ADDLEAF0 makes "1" as node 1, ADDLEAF1 makes
    // "2" as node 2. On a tree holding just the root, title and index are therefore the same
    // number, which the tests count on.
    for (int i = 1; i <= 5; ++i)
      IupStoreAttribute(tree, ("ADDLEAF" + std::to_string(i - 1)).c_str(), std::to_string(i).c_str());
  }

  Ihandle* tree = nullptr;
  Ihandle* dialog = nullptr;
};

TEST_F(TreeControl, ANewTreeHoldsOneBranchAndLeavesGoOneLevelDeeper) {
  EXPECT_EQ(Get("VALUE"), "0");
  EXPECT_EQ(Get("KIND"), "BRANCH");
  EXPECT_EQ(Get("DEPTH0"), "0");
  EXPECT_EQ(Get("STATE"), "EXPANDED");
  // Without a number the command works on the current node, here the root, so the leaf becomes
  // node 1.
  IupSetAttribute(tree, "ADDLEAF", "leaf");
  EXPECT_EQ(Widget().NodeCount(), 2);
  EXPECT_EQ(Get("DEPTH1"), "1");
  EXPECT_EQ(Get("KIND1"), "LEAF");
  EXPECT_EQ(Get("NAME1"), "leaf");
  EXPECT_EQ(Get("PARENT1"), "0");
  // A leaf has no expansion state. For an index past the last node, KIND is null while DEPTH
  // answers -1.
  EXPECT_EQ(Get("STATE1"), "(null)");
  EXPECT_EQ(Get("KIND7"), "(null)");
  EXPECT_EQ(Get("DEPTH7"), "-1");
}

TEST_F(TreeControl, InsertingBeforeTheCurrentNodeKeepsItOnTheSameNode) {
  struct Case {
    const char* name;
    int current;   // afterwards
    int newIndex;  // where the new node lands
  };
  // Node 3 is current before each insertion. ADDLEAF1 puts the new node at 2 and pushes the
  // current one to 4; ADDLEAF4 puts it at 5, behind the current one, which stays at 3. No number,
  // -1 and -7 all mean the current node, so the new node lands at 4.
  const Case cases[] = {
      {"ADDLEAF1", 4, 2}, {"ADDLEAF2", 4, 3},  {"ADDLEAF4", 3, 5},
      {"ADDLEAF", 3, 4},  {"ADDLEAF-1", 3, 4}, {"ADDBRANCH-7", 3, 4},
  };
  for (const Case& c : cases) {
    // Each case starts again from the bare root, as the indices in the table hold only for a newly
    // filled tree.
    IupSetAttribute(tree, "DELNODE", "ALL");
    IupSetAttribute(tree, "VALUE", "0");
    FiveLeaves();
    IupSetAttribute(tree, "VALUE", "3");
    IupSetAttribute(tree, c.name, "new");
    EXPECT_EQ(Get("VALUE"), std::to_string(c.current)) << c.name;
    EXPECT_EQ(Get("NAME" + std::to_string(c.newIndex)), "new") << c.name;
    // NAME without a number reads the current node, so the title "3" shows that the same node is
    // still current even where its index moved.
    EXPECT_EQ(Get("NAME"), "3") << c.name;
  }
}

TEST_F(TreeControl, DeletionTakesOnlyTheExactModeWordsAndKeepsTheRoot) {
  FiveLeaves();
  // The lower-case word is ignored: the root and five leaves remain.
  IupSetAttribute(tree, "DELNODE2", "selected");
  EXPECT_EQ(Widget().NodeCount(), 6);
  IupSetAttribute(tree, "DELNODE2", "SELECTED");
  EXPECT_EQ(Widget().NodeCount(), 5);
  // With node 2 gone the later nodes move up by one, so the leaf "3" is now node 2.
  EXPECT_EQ(Get("NAME2"), "3");
  IupSetAttribute(tree, "DELNODE0", "CHILDREN");
  EXPECT_EQ(Widget().NodeCount(), 1);
  FiveLeaves();
  IupSetAttribute(tree, "DELNODE", "ALL");
  EXPECT_EQ(Widget().NodeCount(), 1);
  EXPECT_EQ(Get("KIND0"), "BRANCH");
}

TEST_F(TreeControl, ValueCallsSelectionBeforeAndAfterWithoutWidgetCommands) {
  FiveLeaves();
  IupSetAttribute(tree, "VALUE", "2");
  // Set only after the first VALUE, so that nothing but the move from 2 to 4 is recorded.
  IupSetAttribute(tree, "SELECTION_CB", "seen");
  IupSetAttribute(tree, "VALUE", "4");
  // The node left is reported first with 0, then the node entered with 1. Two entries and no more:
  // if the widget's own selection commands were raised as well, the move would be reported twice.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"cb 2 0", "cb 4 1"}));
  EXPECT_EQ(Widget().Current(), 4);
  g_seen.clear();
  // A callback name that leads to no function is passed over, and the current node still changes.
  IupSetAttribute(tree, "SELECTION_CB", "no such function");
  IupSetAttribute(tree, "VALUE", "1");
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(Get("VALUE"), "1");
}

TEST_F(TreeControl, WithoutACurrentNodeTheNodeReadsFindNothing) {
  // -1 leaves no node current. Reads without a number then have nothing to refer to, and each kind
  // has its own answer: null for KIND and NAME, -1 for DEPTH, four zeros for COLOR.
  IupSetAttribute(tree, "VALUE", "-1");
  EXPECT_EQ(Get("VALUE"), "-1");
  EXPECT_EQ(Get("KIND"), "(null)");
  EXPECT_EQ(Get("DEPTH"), "-1");
  EXPECT_EQ(Get("NAME"), "(null)");
  EXPECT_EQ(Get("COLOR"), "0 0 0 0");
}

TEST_F(TreeControl, NodeImagesAreSetAndNotKeptAsAttributes) {
  // The two pictures differ in width and height, so one measurement tells which of them a node
  // holds.
  InstallPage("pics/node.png", 7, 5);
  InstallPage("pics/open.png", 3, 9);
  FiveLeaves();
  IupSetAttribute(tree, "IMAGE3", "pics/node.png");
  IupSetAttribute(tree, "IMAGEEXPANDED0", "pics/open.png");
  // An ASSERT, because the next line follows the pointer.
  ASSERT_NE(Widget().Node(3).image.Get(), nullptr);
  EXPECT_EQ(Widget().Node(3).image.Get()->width, 7);
  ASSERT_NE(Widget().Node(0).expandedImage.Get(), nullptr);
  EXPECT_EQ(Widget().Node(0).expandedImage.Get()->height, 9);
  // The commands act on the nodes alone; the element's attribute table must not hold an entry
  // under their names.
  EXPECT_EQ(iupTableGet(tree->env, "IMAGE3"), nullptr);
  EXPECT_EQ(iupTableGet(tree->env, "IMAGEEXPANDED0"), nullptr);
  // The default leaf image applies to leaves made afterwards.
  IupSetAttribute(tree, "IMAGELEAF", "pics/open.png");
  // Added behind node 5, the last one, so the new leaf is node 6.
  IupSetAttribute(tree, "ADDLEAF5", "six");
  ASSERT_NE(Widget().Node(6).image.Get(), nullptr);
  EXPECT_EQ(Widget().Node(6).image.Get()->width, 3);
  IupSetAttribute(tree, "IMAGELEAF", "");
  IupSetAttribute(tree, "ADDLEAF6", "seven");
  EXPECT_EQ(Widget().Node(7).image.Get(), nullptr);
}

TEST_F(TreeControl, ColoursReadBackAsSetInBothColourModes) {
  IupSetAttribute(tree, "ADDLEAF", "a");
  EXPECT_EQ(Get("COLOR1"), "255 255 255 255");
  // In both modes the bytes set must come back unchanged, whatever form the node keeps them in. A
  // colour given without a fourth number gets 255 for it.
  for (const bool linear : {false, true}) {
    SetLinearLighting(linear);
    IupSetAttribute(tree, "COLOR1", "10 100 200");
    EXPECT_EQ(Get("COLOR1"), "10 100 200 255") << linear;
    IupSetAttribute(tree, "COLOR1", "1 128 254 77");
    EXPECT_EQ(Get("COLOR1"), "1 128 254 77") << linear;
    // The row's text takes the node's colour.
    const float* text = Widget().Node(1).label->Text()->color;
    // Alpha must be 77/255 in both modes. Red is compared with what the node itself holds, so no
    // stored value is laid down for linear mode.
    EXPECT_FLOAT_EQ(text[3], 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(text[0], Widget().Node(1).colour[0]);
  }
}

TEST_F(TreeControl, DepthStateAndExpansionFlags) {
  FiveLeaves();
  IupSetAttribute(tree, "DEPTH2", "3");
  EXPECT_EQ(Get("DEPTH2"), "3");
  EXPECT_TRUE(Widget().Node(2).depthChanged);
  IupSetAttribute(tree, "ADDEXPANDED", "maybe");
  EXPECT_EQ(Get("ADDEXPANDED"), "YES");
  IupSetAttribute(tree, "ADDEXPANDED", "off");
  EXPECT_EQ(Get("ADDEXPANDED"), "NO");
  // ADDEXPANDED is NO at this point, so the new branch, node 6, starts collapsed.
  IupSetAttribute(tree, "ADDBRANCH5", "b");
  EXPECT_EQ(Get("STATE6"), "COLLAPSED");
  IupSetAttribute(tree, "STATE6", "EXPANDED");
  EXPECT_EQ(Get("STATE6"), "EXPANDED");
  // STATE takes its words in capitals only: "collapsed" changes nothing, whereas ADDEXPANDED
  // accepted "off" above.
  IupSetAttribute(tree, "STATE6", "collapsed");
  EXPECT_EQ(Get("STATE6"), "EXPANDED");
}

TEST_F(TreeControl, UserPointersFindTheirNodes) {
  int a = 0, b = 0;
  FiveLeaves();
  EXPECT_EQ(IupTreeGetId(tree, &a), -1);
  EXPECT_EQ(IupTreeSetUserId(tree, 2, &a), 1);
  IupSetAttribute(tree, "VALUE", "4");
  // -1 stands for the current node, which is 4, so the pointer is found there below.
  EXPECT_EQ(IupTreeSetUserId(tree, -1, &b), 1);
  EXPECT_EQ(IupTreeGetId(tree, &a), 2);
  EXPECT_EQ(IupTreeGetId(tree, &b), 4);
  EXPECT_EQ(IupTreeGetUserId(tree, 4), &b);
  EXPECT_EQ(IupTreeGetUserId(tree, 40), nullptr);
  // Elements that are not trees answer as for no node.
  Ihandle* label = IupLabel("x");
  // The setter returns 1 when it reached a node and 0 when it did not.
  EXPECT_EQ(IupTreeSetUserId(label, 0, &a), 0);
  EXPECT_EQ(IupTreeGetId(label, &a), -1);
  EXPECT_EQ(IupTreeGetUserId(nullptr, 0), nullptr);
  IupDestroy(label);
}

TEST_F(TreeControl, NumberedNamesOfTheCInterfaceHaveNoLengthLimit) {
  // With the number 12 added, the name is 102 characters long. It is read back through the C
  // interface and straight from the element's table, so the whole name must have served as the
  // key.
  const std::string prefix(100, 'N');
  IupTreeStoreAttribute(tree, prefix.c_str(), 12, "v");
  EXPECT_STREQ(IupTreeGetAttribute(tree, prefix.c_str(), 12), "v");
  EXPECT_STREQ(static_cast<char*>(iupTableGet(tree->env, (prefix + "12").c_str())), "v");
  // Name and number are joined, so this is ADDLEAF0 and the leaf becomes node 1.
  IupTreeSetAttribute(tree, "ADDLEAF", 0, "first");
  EXPECT_STREQ(IupTreeGetAttribute(tree, "NAME", 1), "first");
  IupTreeSetAttribute(tree, "NAME", 1, nullptr);
  EXPECT_STREQ(IupTreeGetAttribute(tree, "NAME", 1), "");
}

TEST_F(TreeControl, NodeCommandsRaiseTheirCallbacks) {
  FiveLeaves();
  IupSetAttribute(tree, "VALUE", "2");
  struct Case {
    const char* callback;
    int32_t code;
    int32_t word;
    std::vector<std::string> seen;
  };
  // Each row sends one command whose first data word is the given number. Most numbers go straight
  // to the callback, even -1. The rename row sends 9 but expects "cb 2 2", as node 2 is current
  // and the command's word is not used. A list selection raises nothing.
  const std::vector<Case> cases = {
      {"SELECTION_CB", WNDCMD_NODEDESELECT, 2, {"cb 2 0"}},  {"SELECTION_CB", WNDCMD_NODESELECT, 2, {"cb 2 1"}},
      {"RIGHTCLICK_CB", WNDCMD_NODERIGHTCLICK, 5, {"cb 5"}}, {"RENAMENODE_CB", WNDCMD_NODEACTIVATE, 9, {"cb 2 2"}},
      {"BRANCHOPEN_CB", WNDCMD_NODEEXPAND, -1, {"cb -1"}},   {"BRANCHCLOSE_CB", WNDCMD_NODECOLLAPSE, 0, {"cb 0"}},
      {"BEGINDRAG_CB", WNDCMD_ROWDRAG, 3, {"cb 3"}},         {"SELECTION_CB", WNDCMD_LISTSELECT, 3, {}},
  };
  GKiupTree* widget = koControlRecordOf<ControlLink>(tree)->widget;
  for (const Case& c : cases) {
    IupSetAttribute(tree, c.callback, "seen");
    g_seen.clear();
    CmdData data;
    data.words[0] = c.word;
    widget->HandleCommand(Widget().id, c.code, &data);
    EXPECT_EQ(g_seen, c.seen) << c.code;
    // From another sender nothing is raised.
    g_seen.clear();
    widget->HandleCommand(widget->id + 1, c.code, &data);
    EXPECT_TRUE(g_seen.empty()) << c.code;
    // Unset again, so that the next command is heard only by the callback it is paired with.
    IupSetAttribute(tree, c.callback, nullptr);
  }
  // The tree's own selection and expansion reach the callbacks.
  IupSetAttribute(tree, "SELECTION_CB", "seen");
  IupSetAttribute(tree, "BRANCHCLOSE_CB", "seen");
  g_seen.clear();
  // Node 2 is still current, as the commands sent above moved nothing, so this reports 2 left and
  // 4 entered.
  Widget().SelectNode(4, true);
  Widget().SetNodeExpanded(0, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"cb 2 0", "cb 4 1", "cb 0"}));
}

// Records the commands that reach it.
class SpyTarget : public CmdTarget {
 public:
  // Keeps a copy of the first data word. -99 marks a command that came without data, which sets it
  // apart from the words sent here.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override {
    seen.push_back({sender, code, data ? data->words[0] : -99});
  }
  struct Line {
    CmdId sender;
    int32_t code;
    int32_t word;
    // The comparison of the two vectors below needs this.
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> seen;
};

TEST_F(TreeControl, ScrollPanAndFocusNoticesGoOnToTheOwnerFromAnySender) {
  GKiupTree* widget = koControlRecordOf<ControlLink>(tree)->widget;
  SpyTarget spy;
  CmdTarget* owner = widget->owner;
  // The spy lives on this test's stack, so the real owner has to be put back before the test ends.
  widget->owner = &spy;
  std::vector<SpyTarget::Line> expected;
  for (const int32_t code : {139, 140, 141, 142, 143, 144, 169}) {
    CmdData data;
    data.words[0] = code * 2;
    widget->HandleCommand(Widget().id, code, &data);
    widget->HandleCommand(12345, code, &data);
    // Both senders give the same line: the command goes on under the widget's own id, not the
    // sender's, with its data intact. Code 139, for example, arrives with the word 278.
    expected.push_back({widget->id, code, code * 2});
    expected.push_back({widget->id, code, code * 2});
  }
  // 145 lies just past the run of forwarded codes and must leave no line in the spy.
  widget->HandleCommand(Widget().id, 145, nullptr);
  widget->owner = owner;
  EXPECT_EQ(spy.seen, expected);
}

TEST_F(TreeControl, TheWidgetIsAttachedAndFoundAndGoesWithTheElement) {
  GKiupTree* widget = koControlRecordOf<ControlLink>(tree)->widget;
  ASSERT_NE(tree->native, nullptr);
  EXPECT_EQ(widget->parent, tree->native);
  EXPECT_EQ(widget->owner, tree->native);
  // The engine's tree and the native widget both lead back to the same element.
  EXPECT_EQ(koFindElement(koWidgetKey(&Widget())), tree);
  EXPECT_EQ(koFindElement(koWidgetKey(tree->native)), tree);
  EXPECT_STREQ(static_cast<char*>(iupTableGet(tree->env, "BORDER")), "NO");
  // Keyboard focus stops at the engine's tree and not at the widget around it, so one control is
  // one stop.
  EXPECT_TRUE(Widget().flags & WNDFLAG_TABSTOP);
  EXPECT_FALSE(widget->flags & WNDFLAG_TABSTOP);
  EXPECT_EQ(widget->x, tree->native->x);
  EXPECT_EQ(widget->width, 200);
  EXPECT_EQ(Widget().height, 100);
  // A script that overwrites the record's name changes nothing.
  IupSetAttribute(tree, "TREE_DATA", "junk");
  EXPECT_EQ(iupTableGet(tree->env, "TREE_DATA"), koControlRecordOf<ControlLink>(tree));
  EXPECT_NE(IupGetAttributes(tree), nullptr);
  // Taken beforehand, because the widget cannot be asked for once the dialog has taken the tree
  // down with it.
  const void* key = koWidgetKey(&Widget());
  IupDestroy(dialog);
  EXPECT_EQ(koFindElement(key), nullptr);
}

TEST_F(TreeControl, VisibleAndActiveReachTheInnerWidget) {
  GKiupTree* widget = koControlRecordOf<ControlLink>(tree)->widget;
  // Each attribute is switched off and on again, so a setter that works in one direction only
  // would be caught.
  IupSetAttribute(tree, "VISIBLE", "no");
  EXPECT_FALSE(widget->IsShown());
  IupSetAttribute(tree, "VISIBLE", "YES");
  EXPECT_TRUE(widget->IsShown());
  IupSetAttribute(tree, "ACTIVE", "OFF");
  EXPECT_FALSE(widget->IsEnabled());
  IupSetAttribute(tree, "ACTIVE", "YES");
  EXPECT_TRUE(widget->IsEnabled());
}

}  // namespace
