// Windows disposed of while a dispatch runs stay allocated, out of sight,
// until the outermost dispatch scope closes.
#include <vector>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/windowdisposal.h"
#include "tests/gk/widgets/widgettestsupport.h"

namespace widgettest {
namespace {

// Notes the targets whose memory goes.
class Deaths : public CmdDestroyListener {
 public:
  void OnTargetDestroyed(CmdTarget* target) override { dead.push_back(target); }
  bool Died(const CmdTarget* target) const {
    for (const CmdTarget* t : dead)
      if (t == target) return true;
    return false;
  }
  std::vector<const CmdTarget*> dead;
};

class WindowDisposal : public WidgetTest {};

TEST_F(WindowDisposal, OutsideADispatchTheWindowGoesAtOnce) {
  Deaths deaths;
  auto* w = new GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0);
  w->destroyListener = &deaths;
  EXPECT_FALSE(InWindowDispatch());
  DisposeWindow(w);
  EXPECT_TRUE(deaths.Died(w));
  DisposeWindow(nullptr);
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

TEST_F(WindowDisposal, InsideNestedScopesItWaitsForTheOutermostOutOfSight) {
  Deaths deaths;
  GKWnd root(nullptr, nullptr, WNDKIND_WINDOW, 0);
  auto* child = new GKWnd(nullptr, &root, WNDKIND_WINDOW, 0);
  auto* dialog = new GDialog(nullptr, nullptr);
  child->destroyListener = &deaths;
  dialog->destroyListener = &deaths;
  AddDialog(dialog, 1);
  AddOverlayWindow(child);
  {
    const WindowDispatchScope outer;
    child->SetFocus();
    child->SetCapture();
    {
      const WindowDispatchScope inner;
      DisposeWindow(child);
      DisposeWindow(child);  // twice is once
      DisposeWindow(dialog);
    }
    EXPECT_TRUE(InWindowDispatch());
    EXPECT_EQ(PendingWindowDisposals(), 2u);
    EXPECT_TRUE(deaths.dead.empty());
    // Out of sight: unlinked, hidden, unlisted, holding nothing.
    EXPECT_EQ(root.firstChild, nullptr);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_FALSE(child->IsShown());
    EXPECT_TRUE(OverlayList.empty());
    EXPECT_TRUE(DialogList.empty());
    EXPECT_EQ(FocusTarget, nullptr);
    EXPECT_EQ(CaptureTarget, nullptr);
  }
  EXPECT_FALSE(InWindowDispatch());
  EXPECT_EQ(PendingWindowDisposals(), 0u);
  EXPECT_EQ(deaths.dead, (std::vector<const CmdTarget*>{child, dialog}));
}

}  // namespace
}  // namespace widgettest
