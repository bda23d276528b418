// Windows disposed of while a dispatch runs stay allocated, out of sight,
// until the outermost dispatch scope that may run them closes.
#include "gk/widgets/windowdisposal.h"

#include <algorithm>
#include <map>
#include <vector>

#include "gk/widgets/gdialog.h"
#include "tests/gk/widgets/widgettestsupport.h"

namespace widgettest {
namespace {

// Notes the targets whose memory goes, each by the number it was given when
// it came to be watched: a target made later at the address of one that
// went is another target, never taken for the dead one.
class Deaths : public CmdDestroyListener {
 public:
  int Watch(CmdTarget* target) {
    target->destroyListener = this;
    m_watched[target] = ++m_last;
    return m_last;
  }
  void OnTargetDestroyed(CmdTarget* target) override {
    const auto found = m_watched.find(target);
    if (found == m_watched.end()) return;
    dead.push_back(found->second);
    m_watched.erase(found);
  }
  bool Died(int target) const { return std::find(dead.begin(), dead.end(), target) != dead.end(); }
  std::vector<int> dead;

 private:
  std::map<const CmdTarget*, int> m_watched;
  int m_last = 0;
};

class WindowDisposal : public WidgetTest {};

TEST_F(WindowDisposal, OutsideADispatchTheWindowGoesAtOnce) {
  Deaths deaths;
  auto* w = new GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0);
  const int wWatched = deaths.Watch(w);
  EXPECT_FALSE(InWindowDispatch());
  DisposeWindow(w);
  EXPECT_TRUE(deaths.Died(wWatched));
  DisposeWindow(nullptr);
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

TEST_F(WindowDisposal, InsideNestedScopesItWaitsForTheOutermostOutOfSight) {
  Deaths deaths;
  GKWnd root(nullptr, nullptr, WNDKIND_WINDOW, 0);
  auto* child = new GKWnd(nullptr, &root, WNDKIND_WINDOW, 0);
  auto* dialog = new GDialog(nullptr, nullptr);
  const int childWatched = deaths.Watch(child);
  const int dialogWatched = deaths.Watch(dialog);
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
  EXPECT_EQ(deaths.dead, (std::vector<int>{childWatched, dialogWatched}));
}

// A window that counts the commands reaching it.
class Receiver : public GKWnd {
 public:
  explicit Receiver(GKWnd* parent) : GKWnd(nullptr, parent, WNDKIND_WINDOW, 0) {}
  void HandleCommand(CmdId, int32_t, const CmdData*) override { ++commands; }
  int commands = 0;
};

// What a frame's code may still reach finds the disposed window nowhere:
// its children (a live element's widget among them) leave it, no owner
// reference names it, it is off the update list; a window sending to it
// sends nothing.
TEST_F(WindowDisposal, InsideAFrameNothingFindsTheWindowAndNoCommandReachesIt) {
  Deaths deaths;
  GKWnd root(nullptr, nullptr, WNDKIND_WINDOW, 0);
  auto* window = new Receiver(&root);
  const int windowWatched = deaths.Watch(window);
  GKWnd child(nullptr, window, WNDKIND_WINDOW, 0);
  GKWnd sender(window, &root, WNDKIND_WINDOW, 0);
  window->EnableUpdates();
  {
    const WindowDispatchScope frame;
    DisposeWindow(window);
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(window->firstChild, nullptr);
    EXPECT_EQ(sender.owner.get(), nullptr);
    EXPECT_EQ(window->m_enableupdates, 0);
    sender.SendToOwner(WNDCMD_CLICK);
    EXPECT_EQ(window->commands, 0);
    EXPECT_TRUE(deaths.dead.empty());
  }
  EXPECT_TRUE(deaths.Died(windowWatched));
  EXPECT_EQ(root.firstChild, &sender);
}

// Objects of the layers above (elements) wait with the windows and go in
// the order they were disposed of; one disposed of by a teardown while the
// outermost frame frees goes in the same round.
std::vector<int> g_disposedOrder;
int g_disposedValues[3] = {1, 2, 3};
void NoteDisposed(void* object) { g_disposedOrder.push_back(*static_cast<int*>(object)); }
void NoteDisposedAndDisposeTheThird(void* object) {
  NoteDisposed(object);
  DisposeLater(&g_disposedValues[2], NoteDisposed, WindowDisposalGeneration());
}

// A teardown that makes a newcomer where the object was (the allocator
// hands the same memory out again) and disposes of it.
int g_reusedPlace = 5;
void NoteDisposedAndDisposeANewcomerInItsPlace(void* object) {
  NoteDisposed(object);
  *static_cast<int*>(object) = 6;
  DisposeLater(object, NoteDisposed, WindowDisposalGeneration());
}

TEST_F(WindowDisposal, ObjectsOfTheLayersAboveWaitWithTheWindowsInOrder) {
  g_disposedOrder.clear();
  DisposeLater(&g_disposedValues[0], NoteDisposed, WindowDisposalGeneration());
  EXPECT_EQ(g_disposedOrder, (std::vector<int>{1}));
  g_disposedOrder.clear();
  {
    const WindowDispatchScope frame;
    DisposeLater(&g_disposedValues[0], NoteDisposed, WindowDisposalGeneration());
    DisposeLater(&g_disposedValues[1], NoteDisposedAndDisposeTheThird, WindowDisposalGeneration());
    DisposeLater(&g_disposedValues[1], NoteDisposedAndDisposeTheThird, WindowDisposalGeneration());  // twice is once
    EXPECT_EQ(PendingWindowDisposals(), 2u);
    EXPECT_TRUE(g_disposedOrder.empty());
  }
  EXPECT_EQ(g_disposedOrder, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

TEST_F(WindowDisposal, ANewcomerAtTheAddressOfOneThatWentIsDisposedOfToo) {
  g_disposedOrder.clear();
  {
    const WindowDispatchScope frame;
    DisposeLater(&g_reusedPlace, NoteDisposedAndDisposeANewcomerInItsPlace, WindowDisposalGeneration());
  }
  EXPECT_EQ(g_disposedOrder, (std::vector<int>{5, 6}));
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

// A loop run inside frames (a popup's) frees what its turns made and
// disposed of when the turn's frames close, as the outermost loop does;
// what existed when it began (the window whose handler opened it, held by
// the frames outside) waits for those frames, and so does what a loop
// opened inside it finds from before it began.
TEST_F(WindowDisposal, ANestedLoopFreesWhatItsTurnsMadeAndLeavesTheOlderToTheFramesOutside) {
  Deaths deaths;
  auto* opener = new GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0);
  const int openerWatched = deaths.Watch(opener);
  {
    const WindowDispatchScope callerFrame;
    {
      const NestedLoopScope loop;
      GKWnd* made = nullptr;
      int madeWatched = 0;
      for (int turn = 0; turn < 100; ++turn) {
        const WindowDispatchScope turnFrame;
        if (made) DisposeWindow(made);
        made = new GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0);
        madeWatched = deaths.Watch(made);
        if (turn == 50) DisposeWindow(opener);
      }
      // Outside the turn's frames: what the turn made goes at once.
      EXPECT_EQ(PendingWindowDisposals(), 1u);
      EXPECT_EQ(PendingWindowDisposalsOfThisLoop(), 0u);
      DisposeWindow(made);
      EXPECT_TRUE(deaths.Died(madeWatched));
      EXPECT_EQ(deaths.dead.size(), 100u);
      EXPECT_FALSE(deaths.Died(openerWatched));
      {
        // A loop inside: the window made in the outer loop, disposed of
        // in the inner one's turn, waits for the outer loop's frame.
        const WindowDispatchScope outerTurn;
        auto* older = new GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0);
        const int olderWatched = deaths.Watch(older);
        {
          const NestedLoopScope inner;
          {
            const WindowDispatchScope innerTurn;
            DisposeWindow(older);
          }
          EXPECT_EQ(PendingWindowDisposals(), 2u);
          EXPECT_EQ(PendingWindowDisposalsOfThisLoop(), 0u);
        }
        EXPECT_FALSE(deaths.Died(olderWatched));
        EXPECT_EQ(PendingWindowDisposalsOfThisLoop(), 1u);
      }
      EXPECT_EQ(deaths.dead.size(), 101u);
      EXPECT_FALSE(deaths.Died(openerWatched));
    }
    EXPECT_EQ(PendingWindowDisposals(), 1u);
    EXPECT_FALSE(deaths.Died(openerWatched));
  }
  EXPECT_TRUE(deaths.Died(openerWatched));
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

}  // namespace
}  // namespace widgettest
