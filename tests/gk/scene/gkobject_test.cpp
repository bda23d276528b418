/*
 * Checks how objects join and leave the supervisor's lists, and how the per-frame walks cope when
 * callbacks change those lists under them. The number given to Post selects a list and an end of
 * it, m_post remembers that number, and Unpost must name the same one. Updates are a separate
 * switch with a list of their own, which the walks visit before the scene list. Traced objects
 * append to one shared trace, so the tests compare the order of calls, and broken invariants are
 * read from m_reports.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gk/scene/gksimpleobject.h"
#include "scenetest.h"

namespace {

using scenetest::SceneTest;
using scenetest::TracedObject;

// Copies the list to a vector so that one comparison checks both its members and their order.
std::vector<GKObject*> Items(const GKObjectList& list) { return {list.begin(), list.end()}; }

class PostListTest : public SceneTest {
 protected:
  // Objects made here keep a pointer to this trace, so they must not outlive the fixture.
  std::vector<std::string> m_trace;
  std::unique_ptr<TracedObject> Make(const char* name) { return std::make_unique<TracedObject>(name, &m_trace); }
};

TEST_F(PostListTest, EachListNumberInsertsAtItsEnd) {
  auto a = Make("a"), b = Make("b"), c = Make("c"), d = Make("d");
  auto e = Make("e"), f = Make("f"), g = Make("g"), h = Make("h");
  a->Post(0);
  b->Post(0);
  c->Post(1);
  d->Post(1);
  e->Post(2);
  f->Post(-2);
  g->Post(3);
  h->Post(4);
  EXPECT_EQ(Items(m_supervisor.m_scenelist), (std::vector<GKObject*>{a.get(), b.get()}));
  // 0 appends, so a stays before b. 1 inserts at the front, so d, posted after c, comes first;
  // likewise -2 goes ahead of the 2 already there, and 4 ahead of the 3.
  EXPECT_EQ(Items(m_supervisor.m_foregroundlist), (std::vector<GKObject*>{d.get(), c.get()}));
  EXPECT_EQ(Items(m_supervisor.m_overlaylist), (std::vector<GKObject*>{f.get(), e.get()}));
  EXPECT_EQ(Items(m_supervisor.m_backgroundlist), (std::vector<GKObject*>{h.get(), g.get()}));
  EXPECT_EQ(f->m_post, -2);
  // m_postnode is the object's own place in its list.
  EXPECT_EQ(*f->m_postnode, f.get());

  // Unposting takes each off the list its number names.
  f->Unpost(-2);
  c->Unpost(1);
  h->Unpost(4);
  a->Unpost(0);
  EXPECT_EQ(Items(m_supervisor.m_overlaylist), (std::vector<GKObject*>{e.get()}));
  EXPECT_EQ(Items(m_supervisor.m_foregroundlist), (std::vector<GKObject*>{d.get()}));
  EXPECT_EQ(Items(m_supervisor.m_backgroundlist), (std::vector<GKObject*>{g.get()}));
  EXPECT_EQ(Items(m_supervisor.m_scenelist), (std::vector<GKObject*>{b.get()}));
  // -1 is the mark of an object that is not posted; Post expects to find it.
  EXPECT_EQ(a->m_post, -1);
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(PostListTest, OtherNumbersOnlyMarkTheObject) {
  for (int list : {5, 7}) {
    SCOPED_TRACE(list);
    auto a = Make("a");
    a->Post(list);
    // The number is remembered even though none of these lists takes the object, so the matching
    // Unpost works as usual.
    EXPECT_EQ(a->m_post, list);
    for (const GKObjectList* l : {&m_supervisor.m_scenelist, &m_supervisor.m_foregroundlist,
                                  &m_supervisor.m_overlaylist, &m_supervisor.m_backgroundlist})
      EXPECT_TRUE(l->empty());
    a->Unpost(list);
    EXPECT_EQ(a->m_post, -1);
  }
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(PostListTest, DestroyedObjectsLeaveTheirLists) {
  auto keep = Make("keep");
  keep->Post(2);
  {
    auto front = Make("front");
    front->Post(-2);
    auto scene = Make("scene");
    scene->Post(0);
  }
  // Both objects were destroyed while still posted, and each left its own list; being posted at
  // destruction is no broken invariant for them.
  EXPECT_EQ(Items(m_supervisor.m_overlaylist), (std::vector<GKObject*>{keep.get()}));
  EXPECT_TRUE(m_supervisor.m_scenelist.empty());
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(PostListTest, BrokenInvariantsReportAndLeaveASoundState) {
  auto a = Make("a"), b = Make("b");
  a->Post(0);
  b->Post(0);
  a->Post(1);  // already posted: stays where it is
  EXPECT_EQ(a->m_post, 0);
  EXPECT_EQ(Items(m_supervisor.m_scenelist), (std::vector<GKObject*>{a.get(), b.get()}));
  EXPECT_TRUE(m_supervisor.m_foregroundlist.empty());

  b->Unpost(3);  // the wrong list: nothing changes
  EXPECT_EQ(b->m_post, 0);
  EXPECT_EQ(Items(m_supervisor.m_scenelist), (std::vector<GKObject*>{a.get(), b.get()}));

  {
    // An owner that forgets DisableUpdates: reported, then taken off.
    auto forgotten = std::make_unique<GKSimpleObject>();
    // Being posted is cleaned up silently, but updates left on are reported, so this object adds
    // just one entry to the reports.
    forgotten->EnableUpdates();
    forgotten->Post(0);
  }
  EXPECT_EQ(m_supervisor.m_updatelist.size(), 0u);
  EXPECT_EQ(Items(m_supervisor.m_scenelist), (std::vector<GKObject*>{a.get(), b.get()}));
  // One report for each misuse, in order: the second Post, the Unpost with the wrong number, and
  // the forgotten DisableUpdates.
  EXPECT_EQ(m_reports, (std::vector<std::string>{"m_post==-1", "m_post==post", "m_enableupdates==0"}));
}

TEST_F(PostListTest, UpdatesAreEnabledOnceAndDisabledOnce) {
  auto a = Make("a"), b = Make("b");
  a->EnableUpdates();
  // The switch is a flag, not a count: the second call adds no second entry, and one
  // DisableUpdates undoes both.
  a->EnableUpdates();
  b->EnableUpdates();
  EXPECT_EQ(Items(m_supervisor.m_updatelist), (std::vector<GKObject*>{a.get(), b.get()}));
  a->DisableUpdates();
  a->DisableUpdates();
  EXPECT_EQ(Items(m_supervisor.m_updatelist), (std::vector<GKObject*>{b.get()}));
  EXPECT_EQ(a->m_enableupdates, 0);
}

// One walk: objects unposting or disabling others from inside the walk.
TEST_F(PostListTest, WalkGoesOnAfterTheNextObjectLeaves) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  a->Post(0);
  b->Post(0);
  c->Post(0);
  // Removes the very object the walk would visit next. A walk that had already stored b as its
  // next stop would still update it, or lose its way to c.
  a->m_onUpdate = [&] { b->Unpost(0); };
  m_supervisor.MoveObjects(0.032f);
  m_supervisor.UpdateObjects(0.032f);
  EXPECT_EQ(m_trace, (std::vector<std::string>{"move a", "move b", "move c", "update a", "update c"}));

  // On the update list: disabling the next object, and unposting oneself.
  m_trace.clear();
  auto u = Make("u"), v = Make("v"), w = Make("w");
  u->EnableUpdates();
  v->EnableUpdates();
  w->EnableUpdates();
  u->m_onMove = [&] { v->DisableUpdates(); };
  // Replaces the callback above, which would otherwise unpost b a second time and be reported.
  a->m_onUpdate = [&] { a->Unpost(0); };
  c->m_onMove = [&] { c->Unpost(0); };
  m_supervisor.MoveObjects(0.032f);
  m_supervisor.UpdateObjects(0.032f);
  // v is switched off before its turn in the first walk. c unposts itself while moving, so it is
  // missing from the update walk, whereas a leaves only after its update was traced.
  EXPECT_EQ(m_trace,
            (std::vector<std::string>{"move u", "move w", "move a", "move c", "update u", "update w", "update a"}));
  EXPECT_TRUE(m_supervisor.m_scenelist.empty());

  // No walk for a frame without time.
  m_trace.clear();
  m_supervisor.MoveObjects(0);
  m_supervisor.UpdateObjects(0);
  EXPECT_TRUE(m_trace.empty());
}

TEST_F(PostListTest, WithoutARenderCoreObjectsAreOnlyMarked) {
  // Objects reach the core through this global, so m_supervisor still exists but must stay
  // untouched.
  g_supervisor = nullptr;
  auto a = Make("a");
  a->Post(0);
  a->EnableUpdates();
  EXPECT_EQ(a->m_post, 0);
  EXPECT_TRUE(m_supervisor.m_scenelist.empty());
  EXPECT_TRUE(m_supervisor.m_updatelist.empty());
  a->DisableUpdates();
  a->Unpost(0);
  EXPECT_EQ(a->m_post, -1);
  EXPECT_TRUE(m_reports.empty());
}

TEST_F(PostListTest, ObjectsOutliveTheRenderCore) {
  auto a = Make("a");
  {
    Supervisor other;
    g_supervisor = &other;
    a->Post(0);
    a->EnableUpdates();
    // Cleared before the core is destroyed at the end of the block. The object still believes it
    // is posted and updating, and the calls below must reset its marks without touching lists that
    // are gone.
    g_supervisor = nullptr;
  }
  a->DisableUpdates();
  a->Unpost(0);
  EXPECT_EQ(a->m_post, -1);
  EXPECT_TRUE(m_reports.empty());
}

}  // namespace
