// The window base: tree, clip rectangles, hit testing, the pointer search,
// focus and capture, hotkeys, command climbing, properties, colours and
// destruction.
#include <cmath>
#include <memory>

#include "tests/gk/widgets/widgettestsupport.h"

namespace widgettest {
namespace {

class GKWndTest : public WidgetTest {};

TEST_F(GKWndTest, HitTestIsHalfOpenAndChildrenAreClippedToTheirParent) {
  GKWnd root(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(root, 100, 100, 200, 100);  // (100, 100)-(300, 200)
  GKWnd inside(nullptr, &root, WNDKIND_WINDOW, 0);
  Place(inside, 250, 150, 100, 100);  // reaches beyond the parent
  GKWnd outside(nullptr, &root, WNDKIND_WINDOW, 0);
  Place(outside, 400, 400, 50, 50);  // wholly outside

  EXPECT_EQ((std::vector<float>(inside.clip, inside.clip + 4)), (std::vector<float>{250, 150, 300, 200}));
  EXPECT_GT(outside.clip[0], outside.clip[2]);

  struct Case {
    GKWnd* window;
    float x, y;
    bool hit;
  } cases[] = {
      {&root, 100, 100, true},     {&root, 299.9f, 199.9f, true}, {&root, 300, 150, false},  // x = x0 + width
      {&root, 150, 200, false},    {&root, 99.9f, 150, false},    {&inside, 260, 160, true},
      {&inside, 300, 160, true},  // its own rectangle, on the clip's closed right edge
      {&inside, 320, 160, false},  // its own rectangle, beyond the parent's clip
      {&outside, 420, 420, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.window->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
  Trace drawn;
  RecordingWindow a("a", &drawn, &root), b("b", &drawn, &root);
  Place(a, 110, 110, 10, 10);
  Place(b, 500, 500, 10, 10);
  root.Draw(nullptr);
  EXPECT_EQ(drawn, (Trace{"a draw"}));
  EXPECT_EQ(root.FindWindowAt(505, 505), nullptr);
}

TEST_F(GKWndTest, HiddenAncestorsHideAndMovesCarryTheSubtree) {
  GKWnd root(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(root, 0, 0, 100, 100);
  GKWnd mid(nullptr, &root, WNDKIND_WINDOW, 0);
  Place(mid, 10, 10, 50, 50);
  GKWnd leaf(nullptr, &mid, WNDKIND_WINDOW, 0);
  Place(leaf, 20, 20, 10, 10);
  EXPECT_TRUE(GKObject::IsShownWithParents(&leaf));
  root.Show(false);
  EXPECT_FALSE(GKObject::IsShownWithParents(&leaf));
  EXPECT_FALSE(leaf.HitTest(25, 25));
  root.Show(true);

  root.SetPosition(100, 200);
  EXPECT_EQ((std::vector<float>{mid.x, mid.y, leaf.x, leaf.y}), (std::vector<float>{110, 210, 120, 220}));
  EXPECT_EQ((std::vector<float>(leaf.clip, leaf.clip + 4)), (std::vector<float>{120, 220, 130, 230}));
  // Shrinking the root refreshes the clip rectangles of the whole subtree.
  root.SetSize(15, 15);
  EXPECT_EQ((std::vector<float>(leaf.clip, leaf.clip + 4)), (std::vector<float>{120, 220, 115, 215}));
  EXPECT_FALSE(leaf.HitTest(121, 221));
}

TEST_F(GKWndTest, FindWindowAtStopsAtAtomicChildrenAndSkipsDisabledOnes) {
  GKWnd root(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(root, 0, 0, 100, 100);
  GKWnd lower(nullptr, &root, WNDKIND_WINDOW, 0);
  Place(lower, 0, 0, 60, 60);
  GKWnd upper(nullptr, &root, WNDKIND_WINDOW, 0);  // later: above lower
  Place(upper, 40, 40, 60, 60);
  GKWnd grandchild(nullptr, &upper, WNDKIND_WINDOW, 0);
  Place(grandchild, 45, 45, 10, 10);

  EXPECT_EQ(root.FindWindowAt(50, 50), &grandchild);
  EXPECT_EQ(root.FindWindowAt(58, 58), &upper);  // the overlap goes to the later child
  EXPECT_EQ(root.FindWindowAt(10, 10), &lower);
  EXPECT_EQ(root.FindWindowAt(90, 5), &root);
  upper.atomic = 1;
  EXPECT_EQ(root.FindWindowAt(50, 50), &upper);
  upper.Disable(true);
  EXPECT_EQ(root.FindWindowAt(50, 50), &lower);
  EXPECT_EQ(root.FindWindowAt(90, 90), &root);
  EXPECT_EQ(root.FindWindowAt(150, 50), nullptr);
}

TEST_F(GKWndTest, FocusChangesTellTheLoserAndBothOwners) {
  RecordingTarget ownerF("ownerF", &trace), ownerT("ownerT", &trace);
  RecordingWindow f("F", &trace, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN, &ownerF);
  RecordingWindow t("T", &trace, nullptr, WNDKIND_WINDOW, WNDFLAG_SHOWN, &ownerT);

  EXPECT_EQ(f.SetFocus(), nullptr);
  trace.clear();
  EXPECT_EQ(t.SetFocus(), &f);
  EXPECT_EQ(trace, (Trace{"F killfocus", "ownerF cmd 173 175", "ownerT cmd 173 174"}));
  EXPECT_EQ(ownerF.commands.back().sender, f.id);
  EXPECT_EQ(ownerT.commands.back().sender, t.id);
  EXPECT_EQ(FocusTarget, &t);

  trace.clear();
  EXPECT_EQ(t.SetFocus(), &t);
  EXPECT_EQ(trace, (Trace{"ownerT cmd 173 174"}));

  // KillFocus on a target that does not hold the focus still empties it.
  trace.clear();
  f.KillFocus();
  EXPECT_EQ(FocusTarget, nullptr);
  EXPECT_EQ(trace, (Trace{"T killfocus", "ownerT cmd 173 175"}));
  f.KillFocus();
  EXPECT_EQ(trace.size(), 2u);

  EXPECT_EQ(f.SetCapture(), nullptr);
  EXPECT_EQ(t.SetCapture(), &f);
  f.ReleaseCapture();
  EXPECT_EQ(CaptureTarget, nullptr);
}

TEST_F(GKWndTest, HotkeysTakePressedKeysCaseInsensitivelyAndKeysClimb) {
  RecordingWindow root("root", &trace, nullptr);
  RecordingWindow focus("focus", &trace, &root);
  RecordingWindow button("button", &trace, &root);
  button.keyAnswer = 1;
  int32_t s = 's';
  button.SetProperty(WNDPROP_HOTKEY, &s);

  EXPECT_EQ(focus.HandleKey('S', 1, KEYMOD_SHIFT), 1);
  EXPECT_EQ(trace, (Trace{"focus key 83 1", "root key 83 1", "button key 83 1"}));
  trace.clear();
  // A release never matches a hotkey: it climbs to the root and ends there.
  EXPECT_EQ(focus.HandleKey('s', 0, 0), 0);
  EXPECT_EQ(trace, (Trace{"focus key 115 0", "root key 115 0"}));
  // A hidden or disabled hotkey window is passed over.
  for (auto change : {+[](GKWnd& w) { w.Show(false); }, +[](GKWnd& w) { w.Disable(true); }}) {
    RecordingWindow other("other", nullptr, &root);
    other.SetProperty(WNDPROP_HOTKEY, &s);
    other.keyAnswer = 1;
    change(other);
    button.Show(false);
    EXPECT_EQ(root.HandleKey('s', 1, 0), 0);
    button.Show(true);
  }
  // A window that does not take its own hotkey passes it up once.
  button.keyAnswer = 0;
  trace.clear();
  EXPECT_EQ(focus.HandleKey('s', 1, 0), 0);
  EXPECT_EQ(trace, (Trace{"focus key 115 1", "root key 115 1", "button key 115 1", "root key 115 1"}));
  // Key code 0 is no hotkey: windows without one never match it.
  trace.clear();
  EXPECT_EQ(root.HandleKey(0, 1, 0), 0);
  EXPECT_EQ(trace, (Trace{"root key 0 1"}));
}

TEST_F(GKWndTest, PassUpCommandsClimbWithTheChildsIdAndOthersDrop) {
  class CommandSink : public GKWnd {
   public:
    CommandSink() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0) {}
    void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override {
      seen.push_back({sender, code, data->words[2]});
    }
    struct Seen {
      CmdId sender;
      int32_t code;
      int32_t word2;
      bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
  } top;
  GKWnd mid(nullptr, &top, WNDKIND_WINDOW, 0);
  GKWnd child(nullptr, &mid, WNDKIND_WINDOW, 0);
  CmdData data;
  data.words[2] = 77;
  std::vector<CommandSink::Seen> expected;
  for (int32_t code = 100; code <= 200; ++code) {
    child.HandleCommand(child.id, code, &data);
    if ((code >= 139 && code <= 144) || code == 169) expected.push_back({mid.id, code, 77});
  }
  EXPECT_EQ(top.seen, expected);
}

TEST_F(GKWndTest, PropertiesOfTheBase) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  GKWnd w(nullptr, &parent, WNDKIND_EDIT, WNDFLAG_TABSTOP);
  const float x = 12.5f, height = 40;
  w.SetProperty(WNDPROP_X, &x);
  w.SetProperty(WNDPROP_HEIGHT, &height);
  EXPECT_EQ(w.x, 12.5f);
  EXPECT_EQ(w.height, 40);
  EXPECT_EQ(w.clip[3], 0);  // clipped by the parent's empty rectangle

  // The flag word is replaced whole, the shown bit too.
  const int32_t flags = WNDFLAG_BORDER;
  w.SetProperty(WNDPROP_FLAGS, &flags);
  EXPECT_EQ(w.flags, static_cast<uint32_t>(WNDFLAG_BORDER));
  EXPECT_FALSE(w.IsShown());

  struct Case {
    int32_t id;
    int32_t type;
    int32_t intValue;
  } cases[] = {{WNDPROP_KIND, WNDPROPTYPE_INT, WNDKIND_EDIT}, {WNDPROP_FLAGS, WNDPROPTYPE_INT, WNDFLAG_BORDER},
               {WNDPROP_HOTKEY, WNDPROPTYPE_INT, 0},          {WNDPROP_LABEL, WNDPROPTYPE_NONE, -1},
               {64, WNDPROPTYPE_NONE, -1},                    {9999, WNDPROPTYPE_NONE, -1},
               {WNDPROP_WANTPAN, WNDPROPTYPE_NONE, -1},       {-3, WNDPROPTYPE_NONE, -1}};
  for (const Case& c : cases) {
    int32_t out = -1;
    EXPECT_EQ(w.GetProperty(c.id, &out), c.type) << c.id;
    EXPECT_EQ(out, c.intValue) << c.id;
  }
  float fx = 0;
  EXPECT_EQ(w.GetProperty(WNDPROP_X, &fx), WNDPROPTYPE_FLOAT);
  EXPECT_EQ(fx, 12.5f);
  // Unknown ids and null values are ignored on set.
  const int32_t junk = 5;
  w.SetProperty(9999, &junk);
  w.SetProperty(WNDPROP_X, nullptr);
  EXPECT_EQ(w.x, 12.5f);

  // The pan and scroll queries are asked of the enclosing windows.
  class PanDialog : public GKWnd {
   public:
    PanDialog() : GKWnd(nullptr, nullptr, WNDKIND_DIALOG, 0) {}
    int32_t GetProperty(int32_t property, void* out) override {
      if (property != WNDPROP_WANTPAN) return GKWnd::GetProperty(property, out);
      *static_cast<int32_t*>(out) = 1;
      return WNDPROPTYPE_INT;
    }
  } dialog;
  dialog.AddChild(&parent);
  int32_t pan = 0;
  EXPECT_EQ(w.GetProperty(WNDPROP_WANTPAN, &pan), WNDPROPTYPE_INT);
  EXPECT_EQ(pan, 1);
  dialog.RemoveChild(&parent);
}

// sRGB to linear by the standard formula, written here apart from the
// engine's conversion.
float ReferenceLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

TEST_F(GKWndTest, ColoursAreMadeLinearWhileTheRendererLightsLinearly) {
  RecordingWindow w("w", nullptr, nullptr);
  const float grey[4] = {0.5f, 0.25f, 1.0f, 0.5f};
  w.SetBgColor(grey);
  EXPECT_EQ((std::vector<float>(w.colour, w.colour + 4)), (std::vector<float>(grey, grey + 4)));
  SetLinearLighting(true);
  w.SetBgColor(grey);
  EXPECT_NEAR(w.colour[0], 0.214f, 0.0005f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.colour[i], ReferenceLinear(grey[i]), 1e-4f) << i;
  EXPECT_EQ(w.colour[3], 0.5f);
  w.SetFgColor(grey);
  EXPECT_NEAR(w.colour[1], ReferenceLinear(0.25f), 1e-4f);
}

TEST_F(GKWndTest, TreeLinksAndDestructionLeaveNothingBehind) {
  RecordingTarget owner("owner", &trace);
  auto parent = std::make_unique<GKWnd>(nullptr, nullptr, WNDKIND_WINDOW, 0);
  GKWnd a(nullptr, parent.get(), WNDKIND_WINDOW, 0), b(nullptr, parent.get(), WNDKIND_WINDOW, 0);
  GKWnd other(nullptr, nullptr, WNDKIND_WINDOW, 0);
  // Moving a child to another parent, and refusing a cycle.
  other.AddChild(&a);
  EXPECT_EQ(parent->firstChild, &b);
  EXPECT_EQ(other.lastChild, &a);
  a.AddChild(&other);
  EXPECT_EQ(other.parent, nullptr);
  parent->AddChild(&a);
  EXPECT_EQ(parent->lastChild, &a);
  EXPECT_EQ(a.prevSibling, &b);
  EXPECT_EQ(other.firstChild, nullptr);

  struct Listener : CmdDestroyListener {
    void OnTargetDestroyed(CmdTarget* target) override { dead = target; }
    CmdTarget* dead = nullptr;
  } listener;
  parent->destroyListener = &listener;
  parent->SetFocus();
  parent->SetCapture();
  GKWnd* raw = parent.get();
  parent.reset();
  EXPECT_EQ(listener.dead, raw);
  EXPECT_EQ(FocusTarget, nullptr);
  EXPECT_EQ(CaptureTarget, nullptr);
  for (GKWnd* child : {&a, &b}) {
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->prevSibling, nullptr);
    EXPECT_EQ(child->nextSibling, nullptr);
  }
}

// A window's owner need not be its parent (a dialog sends to the dialog it
// was opened from): when the owner dies, every window that names it sends
// to nothing; one that names another owner by then keeps that one, and a
// window that died first is no longer asked.
TEST_F(GKWndTest, AnOwnerThatDiesLeavesItsWindowsSendingToNothing) {
  auto owner = std::make_unique<RecordingTarget>("owner", &trace);
  RecordingTarget other("other", &trace);
  GKWnd first(owner.get(), nullptr, WNDKIND_WINDOW, 0);
  GKWnd moved(owner.get(), nullptr, WNDKIND_WINDOW, 0);
  auto dying = std::make_unique<GKWnd>(owner.get(), nullptr, WNDKIND_WINDOW, 0);
  GKWnd later(nullptr, nullptr, WNDKIND_WINDOW, 0);
  later.owner = owner.get();
  moved.owner = &other;
  GKWnd self(nullptr, nullptr, WNDKIND_WINDOW, 0);
  self.owner = &self;
  dying.reset();
  first.SetFocus();
  EXPECT_EQ(trace, (Trace{"owner cmd 173 174"}));
  trace.clear();
  owner.reset();
  for (GKWnd* w : {&first, &later}) EXPECT_EQ(w->owner, nullptr);
  EXPECT_EQ(moved.owner, &other);
  // Focus moves and commands now reach only the owner still living.
  later.SetFocus();
  first.SetFocus();
  moved.SetFocus();
  first.SendToOwner(WNDCMD_PASSUP);
  EXPECT_EQ(trace, (Trace{"other cmd 173 174"}));
  FocusTarget = nullptr;
}

TEST_F(GKWndTest, HoverSendsEnterAndLeaveOnceAndCharactersAreDropped) {
  RecordingTarget owner("owner", &trace);
  GKWnd w(&owner, nullptr, WNDKIND_WINDOW, 0);
  w.OnMouseLeave();
  w.OnMouseEnter();
  w.OnMouseLeave();
  w.OnMouseLeave();
  EXPECT_EQ(trace, (Trace{"owner cmd 159 0", "owner cmd 160 0"}));
  EXPECT_EQ(w.HandleChar('x'), 0);
  EXPECT_TRUE(asserts.empty());
}

// ---- Quad clipping.

struct QuadCase {
  const char* what;
  float x0, y0, x1, y1, u0, v0, u1, v1;
  float clip[4];
  bool kept;
  float out[4];   // clipped x0, y0, x1, y1
  float uv[4];    // clipped u0, v0, u1, v1
};

TEST(ClipQuad, CutsTheTextureInProportion) {
  const QuadCase cases[] = {
      {"inside", 10, 10, 20, 20, 0, 0, 1, 1, {0, 0, 100, 100}, true, {10, 10, 20, 20}, {0, 0, 1, 1}},
      {"x both sides", 0, 0, 100, 10, 0, 0, 1, 1, {25, 0, 50, 100}, true, {25, 0, 50, 10}, {0.25f, 0, 0.5f, 1}},
      {"y both sides", 0, 0, 10, 200, 0, 0.5f, 1, 1, {0, 50, 100, 150}, true, {0, 50, 10, 150}, {0, 0.625f, 1, 0.875f}},
      {"reversed texture", 0, 0, 100, 10, 1, 0, 0, 1, {0, 0, 40, 10}, true, {0, 0, 40, 10}, {1, 0, 0.6f, 1}},
      {"zero width", 30, 0, 30, 10, 0, 0, 1, 1, {40, 0, 100, 100}, false, {40, 0, 30, 10}, {0, 0, 1, 1}},
      {"outside", 0, 0, 10, 10, 0, 0, 1, 1, {20, 20, 30, 30}, false, {20, 20, 10, 10}, {2, 2, 1, 1}},
  };
  for (const QuadCase& c : cases) {
    float p[12], t[8];
    EXPECT_EQ(ClipQuad(p, t, c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1, c.clip), c.kept) << c.what;
    // Top-left, top-right, bottom-right, bottom-left.
    const float ep[12] = {c.out[0], c.out[1], 0, c.out[2], c.out[1], 0, c.out[2], c.out[3], 0, c.out[0], c.out[3], 0};
    const float et[8] = {c.uv[0], c.uv[1], c.uv[2], c.uv[1], c.uv[2], c.uv[3], c.uv[0], c.uv[3]};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(p[i], ep[i]) << c.what << " p" << i;
    if (!c.kept) continue;
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(t[i], et[i]) << c.what << " t" << i;
  }
}

TEST(ClipOrientedQuad, TurnsTheTextureAndClipsEachAxisByItsOwnCoordinate) {
  const float all[4] = {0, 0, 100, 100};
  // Strip order TL, TR, BL, BR; whole texture 0..1 on a unit quad.
  struct Case {
    int32_t orientation;
    float uv[8];
  } cases[] = {
      {0, {0, 0, 1, 0, 0, 1, 1, 1}}, {1, {1, 0, 0, 0, 1, 1, 0, 1}}, {2, {0, 1, 0, 0, 1, 1, 1, 0}},
      {3, {1, 1, 0, 1, 1, 0, 0, 0}}, {4, {1, 0, 1, 1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    float p[12], t[8];
    ASSERT_TRUE(ClipOrientedQuad(p, t, 0, 0, 10, 10, 0, 0, 1, 1, all, c.orientation));
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(t[i], c.uv[i]) << c.orientation << " " << i;
    const float ep[12] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(p[i], ep[i]);
  }
  // A quarter turn: the left half of the screen shows v 1..0.5, the top
  // half u 0..0.5.
  float p[12], t[8];
  const float clip[4] = {0, 0, 5, 5};
  ASSERT_TRUE(ClipOrientedQuad(p, t, 0, 0, 10, 10, 0, 0, 1, 1, clip, 2));
  const float et[8] = {0, 1, 0, 0.5f, 0.5f, 1, 0.5f, 0.5f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(t[i], et[i]) << i;
  // Above 4: positions only.
  float untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  ASSERT_TRUE(ClipOrientedQuad(p, untouched, 0, 0, 10, 10, 0, 0, 1, 1, clip, 5));
  EXPECT_EQ(std::vector<float>(untouched, untouched + 8), std::vector<float>(8, 7.0f));
  EXPECT_FLOAT_EQ(p[9], 5);
  EXPECT_FALSE(ClipOrientedQuad(p, t, 20, 20, 30, 30, 0, 0, 1, 1, clip, 0));
}

}  // namespace
}  // namespace widgettest
