/*
 * Drives the object engine through adds, steps, removals, queued updates, clears and scene dumps,
 * and checks what comes out at its edges. Objects made by the fixture write lines such as "added
 * 7:5" or "delete 7:5" to a journal, their onStep and onRemoved hooks run test code in the middle
 * of an engine call, and the network client and the log keep what the engine sent and wrote. A
 * test usually puts objects into the world, runs Step() or a direct engine call, then compares
 * journal, network and log with the expected order. Reference counts and "delete" lines show who
 * still owns an object. The engine is shared by the steps of a test, so tests that go through
 * several cases clear it and set the local owner again.
 */
#include "objectengine/oe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "objects/object.h"
#include "platform/clock.h"
#include "tests/objectengine/oefixture.h"

using kestest::CountingObject;
using kestest::EngineTest;
using kestest::StateBytes;
using Strings = std::vector<std::string>;

namespace {

// Objects of this owner go into local_objects and report "simulate" when stepped; those of other
// owners go into remote_objects and report "predict".
constexpr uint16_t kLocal = 7;

class ObjectEngineTest : public EngineTest {
 protected:
  // Clear() sets the local owner back to 0, so a test that clears and goes on has to repeat this
  // assignment.
  ObjectEngineTest() { engine.m_LocalOwner = kLocal; }
};

// The old object must be gone before the new one enters: the table's reference was its last, so
// "delete" comes between "removed" and the second "added". Table and step set both end with one
// entry, not two.
TEST_F(ObjectEngineTest, AKeyAddedAgainReplacesTheObjectInTheTable) {
  CountingObject* first = Make(kLocal, 5);
  first->AddToWorld(false);
  CountingObject* second = Make(kLocal, 5);
  second->AddToWorld(false);

  EXPECT_EQ(journal.lines, (Strings{"added 7:5", "removed 7:5", "delete 7:5", "added 7:5"}));
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(kLocal, 5)), second);
  EXPECT_EQ(engine.local_objects.Size(), 1u);
  EXPECT_EQ(engine.m_UpdateSet_local.size(), 1u);

  // The same object once more: it leaves and enters again, and survives.
  journal.lines.clear();
  // No "delete" line may appear here. The table holds the only reference, so the engine has to
  // keep the object alive between taking it out and putting it back.
  engine.AddObject(second, false);
  EXPECT_EQ(journal.lines, (Strings{"removed 7:5", "added 7:5"}));
  EXPECT_EQ(second->refCount, 1);
  EXPECT_EQ(second->valid, 1);
  EXPECT_EQ(engine.local_objects.Size(), 1u);
}

TEST_F(ObjectEngineTest, AddsDuringAStepLeaveOneQueueEntryWithTheLastFlag) {
  CountingObject* stepper = Make(kLocal, 1);
  stepper->AddToWorld(false);
  CountingObject* late = Make(kLocal, 9);
  // The test's own reference, given back by the Release at the end, keeps the pointer good
  // whatever the queue does with its own.
  late->AddRef();
  stepper->onStep = [&](CountingObject*) {
    engine.AddObject(late, false);
    engine.AddObject(late, true);
    EXPECT_EQ(engine.m_AddQueue.size(), 1u);
    // Only the stepper is in the table: an add made during a step waits in m_AddQueue until the
    // stepping is done.
    EXPECT_EQ(engine.local_objects.Size(), 1u);
  };
  Step();
  stepper->onStep = nullptr;

  // The flags were false, then true. One "add" on the network shows that the later flag won and
  // that the two calls did not become two adds.
  ASSERT_EQ(network.Of("add").size(), 1u);
  EXPECT_EQ(network.Of("add")[0].serial, 9);
  EXPECT_EQ(late->valid, 1);
  EXPECT_TRUE(engine.m_AddQueue.empty());
  late->Release();
}

TEST_F(ObjectEngineTest, AnotherObjectOfTheKeyReplacesTheQueuedOne) {
  CountingObject* stepper = Make(kLocal, 1);
  stepper->AddToWorld(false);
  CountingObject* queued = Make(kLocal, 9);
  CountingObject* replacement = Make(kLocal, 9);
  stepper->onStep = [&](CountingObject*) {
    queued->AddToWorld(true);
    replacement->AddToWorld(false);
    stepper->onStep = nullptr;
  };
  Step();

  // The first never entered the world: its queue reference was its last.
  EXPECT_EQ(journal.Of("delete"), Strings{"7:9"});
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(kLocal, 9)), replacement);
  // The flag goes with the object: the replaced one asked to be networked, its replacement did
  // not, so nothing is sent.
  EXPECT_TRUE(network.Of("add").empty());
}

TEST_F(ObjectEngineTest, AKeyRemovedTwiceInAStepIsQueuedOnceAndSentAtTheFlush) {
  CountingObject* stepper = Make(kLocal, 1);
  stepper->AddToWorld(true);
  CountingObject* doomed = Make(kLocal, 2);
  doomed->AddToWorld(true);
  stepper->onStep = [&](CountingObject*) {
    EXPECT_TRUE(engine.RemoveObject(doomed->id, true));
    // The second call passes false, yet the removal is still sent once at the flush: a repeated
    // request neither adds an entry nor takes back the wish to send.
    EXPECT_TRUE(engine.RemoveObject(doomed->id, false));
    EXPECT_EQ(engine.m_RemoveQueue.size(), 1u);
    stepper->onStep = nullptr;
  };
  Step();

  ASSERT_EQ(network.Of("remove").size(), 1u);
  EXPECT_EQ(network.Of("remove")[0].serial, 2);
  EXPECT_EQ(journal.Of("delete"), Strings{"7:2"});

  // Removing the local owner's objects sends nothing.
  engine.RemoveOwnerObjects(kLocal);
  EXPECT_EQ(network.Of("remove").size(), 1u);
  EXPECT_EQ(engine.local_objects.Size(), 0u);
  EXPECT_EQ(journal.Of("delete"), (Strings{"7:2", "7:1"}));
}

// The adds are made in an order that tells the sort rules apart: by owner first the steps would
// run 2:5, 9:5, 100:4, and by order of adding 9:5 would come first.
TEST_F(ObjectEngineTest, RemoteObjectsStepBySerialThenOwner) {
  Make(9, 5)->AddToWorld(true);
  Make(2, 5)->AddToWorld(true);
  Make(100, 4)->AddToWorld(true);
  Step();
  EXPECT_EQ(journal.Of("predict"), (Strings{"100:4", "2:5", "9:5"}));
}

TEST_F(ObjectEngineTest, AnObjectStepsOnlyWhenTheEngineTimeIsPastItsOwn) {
  struct Case {
    int32_t objectTime;
    int32_t engineTime;
    bool steps;
  };
  // The comparison must go by the wrapped difference. From INT32_MAX - 15 to INT32_MIN + 16 is 32
  // ms forward in 32-bit arithmetic, the same as 100 to 132, though a plain "greater than" would
  // say the opposite. Equal times do not step.
  const Case cases[] = {
      {100, 100, false},
      {100, 132, true},
      {200, 132, false},
      {INT32_MAX - 15, INT32_MIN + 16, true},  // across the wrap
      {INT32_MIN + 16, INT32_MAX - 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.objectTime) + " at " + std::to_string(c.engineTime));
    CountingObject* remote = Make(3, 1);
    remote->time = c.objectTime;
    remote->AddToWorld(true);
    engine.m_TimeMs = c.engineTime;
    journal.lines.clear();
    engine.Update();
    EXPECT_EQ(journal.Of("predict").size(), c.steps ? 1u : 0u);
    // A step brings the object up to the engine's time; an object that is skipped keeps its own.
    EXPECT_EQ(remote->time, c.steps ? c.engineTime : c.objectTime);
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(ObjectEngineTest, AnObjectAddedInAStepIsSteppedInTheNext) {
  CountingObject* stepper = Make(kLocal, 1);
  stepper->AddToWorld(false);
  CountingObject* child = Make(kLocal, 2);
  stepper->onStep = [&](CountingObject*) {
    child->AddToWorld(false);
    stepper->onStep = nullptr;
  };
  Step();
  EXPECT_EQ(journal.Of("simulate"), Strings{"7:1"});
  // The new object enters with the engine's current time, and an object steps only when the engine
  // is past its own time, so its first step has to wait for the next one.
  EXPECT_EQ(child->time, engine.m_TimeMs);
  Step();
  EXPECT_EQ(journal.Of("simulate"), (Strings{"7:1", "7:1", "7:2"}));
}

// The walk over the step set must survive losing both the object being stepped and the one that
// would come next, and still reach the one after them.
TEST_F(ObjectEngineTest, AnObjectMayLeaveTheStepSetDuringItsOwnStep) {
  for (uint16_t serial = 1; serial <= 4; ++serial) Make(kLocal, serial)->AddToWorld(false);
  auto* second = static_cast<CountingObject*>(engine.GetObjectByID(MakeObjectKey(kLocal, 2)));
  second->AddRef();  // keeps the running step alive
  second->onStep = [&](CountingObject* self) {
    // Outside the deferral both this object and the one after it go at once.
    engine.m_DeferRemoves = 0;
    engine.RemoveObject(MakeObjectKey(kLocal, 3), false);
    engine.RemoveObject(self->id, false);
    // Puts the deferral back, so that the rest of the step runs as it would have without the hook.
    engine.m_DeferRemoves = 1;
  };
  Step();
  EXPECT_EQ(journal.Of("simulate"), (Strings{"7:1", "7:2", "7:4"}));
  EXPECT_EQ(engine.m_UpdateSet_local.size(), 2u);
  second->Release();
  // Object 3 went at once, its last reference being the engine's. Object 2 left the world in the
  // same hook but lived on until the Release above, hence the order.
  EXPECT_EQ(journal.Of("delete"), (Strings{"7:3", "7:2"}));
}

// The walk has to look up its next object by key after each step. An iterator or a copy of the set
// taken beforehand would miss 5 or still step 3.
TEST_F(ObjectEngineTest, AStepThatChangesTheStepSetGoesOnWithTheNextObjectByKey) {
  // 2 takes 3 out of the set at once; 4 puts 5, held outside the world,
  // straight into it (as an object rejoining the steps does), and 6 goes
  // between them; the last step does both at its own place.
  constexpr uint16_t kRemote = 9;
  for (uint16_t serial : {1, 2, 3, 4, 6}) Make(kRemote, serial)->AddToWorld(false);
  CountingObject* outside = Make(kRemote, 5);
  auto remote = [&](uint16_t serial) {
    return static_cast<CountingObject*>(engine.GetObjectByID(MakeObjectKey(kRemote, serial)));
  };
  // Taking 3 out of the step set leaves it in the table, so this pointer stays good for putting it
  // back later.
  CountingObject* third = remote(3);
  remote(2)->onStep = [&](CountingObject*) { engine.m_UpdateSet_remote.erase(third); };
  remote(4)->onStep = [&](CountingObject*) { engine.m_UpdateSet_remote.insert(outside); };
  Step();
  EXPECT_EQ(journal.Of("predict"), (Strings{"9:1", "9:2", "9:4", "9:5", "9:6"}));
  // Left in place, these two hooks would take 3 out and put 5 in again right after object 1 had
  // done the reverse.
  remote(2)->onStep = nullptr;
  remote(4)->onStep = nullptr;
  remote(1)->onStep = [&](CountingObject*) {
    engine.m_UpdateSet_remote.erase(outside);
    engine.m_UpdateSet_remote.insert(third);
  };
  journal.lines.clear();
  Step();
  EXPECT_EQ(journal.Of("predict"), (Strings{"9:1", "9:2", "9:3", "9:4", "9:6"}));
  // Object 5 was never added to the world, so no table reference frees it. It left the step set in
  // the second step, which has to happen before this delete.
  delete outside;
}

TEST_F(ObjectEngineTest, AnObjectThatStepsToAHugePositionLeavesTheWorld) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The limit itself, 1500000 in either direction, is still allowed; 1500000.5 is the nearest case
  // beyond it and is exact as a float. NaN needs its own case because it compares false with
  // everything, so a plain "greater than the limit" test would let it through.
  struct Case {
    Float3 to;
    bool kept;
  } cases[] = {
      {{1500000, -1500000, 0}, true}, {{0, 0, 1500000.5f}, false}, {{-2e9f, 0, 0}, false},
      {{0, inf, 0}, false},           {{0, 0, nan}, false},
  };
  for (const Case& c : cases) {
    // A local and a remote object are held to the same limit; they differ only in that the local
    // one's removal is sent.
    for (uint16_t owner : {kLocal, uint16_t(9)}) {
      SCOPED_TRACE(testing::Message() << c.to.x << ", " << c.to.y << ", " << c.to.z << ", owner " << owner);
      CountingObject* object = Make(owner, 1);
      const Float3 to = c.to;
      object->onStep = [to](CountingObject* self) { self->position = to; };
      object->AddToWorld(true);
      network.sent.clear();
      log.text.clear();
      Step();
      const bool kept = engine.GetObjectByID(MakeObjectKey(owner, 1)) != nullptr;
      EXPECT_EQ(kept, c.kept);
      // Removed as the server's update with such a position would be: a
      // local object's removal is sent.
      EXPECT_EQ(network.Of("remove").size(), !c.kept && owner == kLocal ? 1u : 0u);
      const std::string line =
          "removed object (" + std::to_string(owner) + ":1) type (unknown): huge position after a step\n";
      EXPECT_EQ(log.text, c.kept ? "" : line);
      engine.Clear();
      engine.m_LocalOwner = kLocal;
      // Each case as a session of its own: its first line is written again.
      engine.m_EngineLines.End(g_game_log);
    }
  }
}

// Many objects of a server's that step to a huge position at once (each
// sent in a message of a few bytes), step after step, cost the log the
// first one's line, and a count when a minute of the program's clock is up;
// the steps between add nothing.
TEST_F(ObjectEngineTest, ManyObjectsSteppingToAHugePositionCostTheLogALineAndACountAMinute) {
  // With the clock frozen, time passes only through StepClock, so the minute can be hit exactly.
  // It is thawed at the end for the tests that follow.
  plat::FreezeClock(0x1000);
  constexpr int kObjects = 300;
  constexpr int kRounds = 3;
  const std::string first = "removed object (9:1) type (unknown): huge position after a step";
  for (int round = 0; round < kRounds; ++round) {
    for (int serial = 1; serial <= kObjects; ++serial) {
      CountingObject* object = Make(9, static_cast<uint16_t>(serial));
      object->onStep = [](CountingObject* self) { self->position = {0, 0, 2e9f}; };
      object->AddToWorld(true);
    }
    Step();
    // The round's objects are all gone, so the next round can use the same serials without
    // replacing anything.
    EXPECT_EQ(engine.remote_objects.Size(), 0u);
    EXPECT_EQ(log.text, first + "\n") << "round " << round;
    plat::StepClock(1000);
  }
  // The next count a minute after the first one left out says them all.
  plat::StepClock(GKLogRepeats::kSayEveryMs - kRounds * 1000);
  Step();
  // Three rounds of 300 objects give 900 lines: one written, 899 counted. Lines about other
  // serials count under the first one's text. A step with no objects left is enough to write the
  // count.
  EXPECT_EQ(log.text, first + "\nleft out: " + std::to_string(kRounds * kObjects - 1) + " more of \"" + first + "\"\n");
  plat::ThawClock();
}

// A received packet's handler may run frames (a script's modal dialog):
// their steps hold their lines in the engine's own book, not the packet's.
TEST_F(ObjectEngineTest, AStepRunWhileAPacketIsHandledHoldsItsLinesInTheEnginesBook) {
  constexpr int kObjects = 3;
  // Stands for a packet being handled: the span on the packet's book stays open while the steps
  // below run.
  const GKLogRepeats::Span packet(network.packetLines);
  for (int serial = 1; serial <= kObjects; ++serial) {
    CountingObject* object = Make(9, static_cast<uint16_t>(serial));
    // Each step asks to remove a key the world does not have.
    object->onStep = [this, serial](CountingObject*) {
      engine.RemoveObject(MakeObjectKey(5, static_cast<uint16_t>(100 + serial)), true);
    };
    object->AddToWorld(true);
  }
  for (int round = 0; round < 2; ++round) Step();
  // Once for each table searched.
  const std::string first = "unable to remove object 5/101";
  EXPECT_EQ(log.text, first + "\n");
  EXPECT_EQ(network.packetLines.Waiting(), 0u);
  // Two rounds of three objects, each logging once per table, make 12 lines. The first was
  // written, so 11 wait.
  EXPECT_EQ(engine.m_EngineLines.Waiting(), 2u * 2 * kObjects - 1);
}

// For the local owner the serial comes from m_NextSerial: 0xFFFF is given out, then 0 is passed
// over, 1 is in use, and 2 is next. Serial 0 is not handed out as a normal id.
TEST_F(ObjectEngineTest, AllocateIdWrapsPastZeroAndSkipsKeysInUse) {
  Make(kLocal, 1)->AddToWorld(false);
  engine.m_NextSerial = 0xFFFF;
  ObjectKey key = 0;
  engine.AllocateId(key, kLocal);
  EXPECT_EQ(key, MakeObjectKey(kLocal, 0xFFFF));
  engine.AllocateId(key, kLocal);
  EXPECT_EQ(key, MakeObjectKey(kLocal, 2));

  // Another owner starts at the incoming serial + 0x8000.
  key = MakeObjectKey(0, 10);
  // For another owner the key is input as well as output: its serial 10 + 0x8000 gives 0x800A.
  // With that one in use the next call moves on to 0x800B.
  engine.AllocateId(key, 40);
  EXPECT_EQ(key, MakeObjectKey(40, 0x800A));
  Make(40, 0x800A)->AddToWorld(true);
  key = MakeObjectKey(0, 10);
  engine.AllocateId(key, 40);
  EXPECT_EQ(key, MakeObjectKey(40, 0x800B));
  // ... wrapping past 0 as well.
  key = MakeObjectKey(0, 0x8000);
  engine.AllocateId(key, 40);
  // 0x8000 + 0x8000 is 0 in 16 bits, which is skipped in favour of 1.
  EXPECT_EQ(key, MakeObjectKey(40, 1));
}

TEST_F(ObjectEngineTest, AllocateIdGivesSerialZeroWhenEveryKeyIsUsed) {
  // Every key filed in the table under one placeholder object.
  CountingObject placeholder(nullptr, kLocal, 0);
  for (uint32_t serial = 1; serial <= 0xFFFF; ++serial) {
    placeholder.id = MakeObjectKey(kLocal, static_cast<uint16_t>(serial));
    engine.local_objects.Insert(&placeholder);
  }
  ObjectKey key = 0;
  engine.AllocateId(key, kLocal);
  // Serial 0 is how the caller learns that no key was free. The search has to stop after going
  // round the serials once instead of looping for ever.
  EXPECT_EQ(key, MakeObjectKey(kLocal, 0));
  EXPECT_NE(log.text.find("every serial of owner 7 is in use"), std::string::npos);
  // The placeholder lives on the stack, so the table must let go of it under each key before the
  // test returns.
  for (uint32_t serial = 1; serial <= 0xFFFF; ++serial) {
    engine.local_objects.Remove(MakeObjectKey(kLocal, static_cast<uint16_t>(serial)));
  }
}

TEST_F(ObjectEngineTest, GetObjectByIdLooksOnlyInTheOwnersTable) {
  CountingObject* remote = Make(3, 4);
  remote->AddToWorld(true);
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(3, 4)), remote);
  // The object stays in the remote table when its owner becomes local.
  engine.m_LocalOwner = 3;
  EXPECT_EQ(engine.GetObjectByID(MakeObjectKey(3, 4)), nullptr);
  // Unlike the lookup, removal tries both tables. The miss in the local table logs the line
  // checked below, then the object is found among the remote ones and the call still succeeds.
  EXPECT_TRUE(engine.RemoveObject(MakeObjectKey(3, 4), true));
  EXPECT_EQ(log.text, "unable to remove object 3/4\n");
}

TEST_F(ObjectEngineTest, APendingChildJoinsAfterItsParentWithTheParentsFlag) {
  CountingObject* child = Make(5, 2);
  child->parentOwner = 5;
  child->parentSerial = 1;
  child->localOffset = {1, 0, 0};
  // The pending list holds a child once however often it is queued; a second entry would make it
  // join twice when the parent comes.
  engine.AddPendingChild(child, MakeObjectKey(5, 1));
  engine.AddPendingChild(child, MakeObjectKey(5, 1));
  EXPECT_EQ(engine.m_PendingChildren.size(), 1u);
  // Without its parent the child does not enter.
  child->AddToWorld(false);
  EXPECT_TRUE(journal.lines.empty());

  CountingObject* parent = Make(5, 1);
  parent->position = {10, 0, 0};
  parent->AddToWorld(true);
  EXPECT_EQ(journal.lines, (Strings{"added 5:1", "added 5:2"}));
  EXPECT_EQ(child->parent, parent);
  // The child asked for false and the parent for true; the parent's flag is the one that counts.
  // The child's position follows from the parent's as well: 10 + 1 = 11.
  EXPECT_EQ(child->networked, 1);
  EXPECT_FLOAT_EQ(child->position.x, 11);
  EXPECT_TRUE(engine.m_PendingChildren.empty());
  EXPECT_EQ(child->refCount, 2);  // the table and the parent's link
}

TEST_F(ObjectEngineTest, RemovingAnUnknownKeyAsksThePendingChildren) {
  CountingObject* child = Make(5, 2);
  engine.AddPendingChild(child, MakeObjectKey(5, 1));
  // Neither table has the key, but the pending list does, so the call succeeds, and the "delete"
  // shows that the list held the last reference.
  EXPECT_TRUE(engine.RemoveObject(MakeObjectKey(5, 2), true));
  EXPECT_EQ(journal.Of("delete"), Strings{"5:2"});
  EXPECT_FALSE(engine.RemoveObject(MakeObjectKey(5, 2), true));
  // Once for each table searched; the engine's book holds the repeats.
  engine.m_EngineLines.End(g_game_log);
  // Two calls search two tables each, which makes four lines: one written, three left out. The
  // first call logs its misses too, although it ends by finding the child.
  EXPECT_EQ(log.text, "unable to remove object 5/2\nleft out: 3 more of \"unable to remove object 5/2\"\n");
}

// 600 serials over 256 buckets put two or three of owner 3's objects in each, so the removal has
// to take several from one bucket and leave owner 4's in place.
TEST_F(ObjectEngineTest, RemovingAnOwnerTakesItsPendingChildrenAndRemoteObjects) {
  // Owner 3's objects share buckets with others' ((serial ^ owner) & 0xFF).
  for (uint16_t serial = 1; serial <= 600; ++serial) Make(3, serial)->AddToWorld(true);
  for (uint16_t serial = 1; serial <= 10; ++serial) Make(4, serial)->AddToWorld(true);
  engine.AddPendingChild(Make(3, 999), MakeObjectKey(9, 9));
  engine.AddPendingChild(Make(4, 999), MakeObjectKey(9, 9));
  engine.RemoveOwnerObjects(3);
  EXPECT_EQ(engine.remote_objects.Size(), 10u);
  EXPECT_EQ(engine.m_UpdateSet_remote.size(), 10u);
  EXPECT_EQ(engine.m_PendingChildren.size(), 1u);
  // The 600 objects in the world and the one pending child, 3:999. None of the removals is sent,
  // although the objects were added as networked, because they belong to a remote owner.
  EXPECT_EQ(journal.deleted, 601);
  EXPECT_TRUE(network.Of("remove").empty());
}

TEST_F(ObjectEngineTest, TheUpdateQueueSendsInKeyOrderAndSkipsObjectsOutOfTheWorld) {
  CountingObject* objects[3];
  const uint16_t serials[3] = {7, 3, 5};
  for (int i = 0; i < 3; ++i) {
    objects[i] = Make(kLocal, serials[i]);
    objects[i]->AddToWorld(true);
    engine.QueueUpdate(objects[i]);
    engine.QueueUpdate(objects[i]);
  }
  EXPECT_EQ(engine.m_UpdateQueue.size(), 3u);
  // This drops the table's reference only. The queue has one of its own, so serial 5 lives until
  // the queue is processed, which then skips it and lets it go.
  objects[2]->RemoveFromWorld();
  EXPECT_TRUE(journal.Of("delete").empty());  // still queued
  engine.ProcessUpdateQueue();

  const auto updates = network.Of("update");
  ASSERT_EQ(updates.size(), 2u);
  // Queued as 7, 3, 5 and sent as 3, 7: the order is that of the keys, not of the calls.
  EXPECT_EQ(updates[0].serial, 3);
  EXPECT_EQ(updates[1].serial, 7);
  int32_t bits = 0;
  EXPECT_EQ(updates[0].bytes, StateBytes(*objects[1], &bits));
  EXPECT_EQ(updates[0].bits, bits);
  EXPECT_EQ(journal.Of("delete"), Strings{"7:5"});
  // The queue gave back its reference, which leaves the table's.
  EXPECT_EQ(objects[0]->refCount, 1);
}

// The extra 400 bytes must arrive complete in both the add and the update, which write the same
// state.
TEST_F(ObjectEngineTest, AStateLongerThanTheUsualBufferIsSentWhole) {
  CountingObject* big = Make(kLocal, 3);
  big->extraStateBytes = 400;
  big->AddToWorld(true);
  engine.QueueUpdate(big);
  engine.ProcessUpdateQueue();
  const auto adds = network.Of("add");
  const auto updates = network.Of("update");
  ASSERT_EQ(adds.size(), 1u);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_GT(updates[0].bytes.size(), 400u);
  EXPECT_EQ(updates[0].bytes, StateBytes(*big));
  EXPECT_EQ(adds[0].bytes, updates[0].bytes);
}

TEST_F(ObjectEngineTest, OnlyALocalNetworkedAddWhileLoggedInIsSent) {
  struct Case {
    uint16_t owner;
    bool networked;
    bool loggedIn;
    bool sent;
  };
  // One row meets the three conditions and each of the others breaks just one of them, so a
  // dropped condition shows up as a message too many.
  const Case cases[] = {
      {kLocal, true, true, true},
      {kLocal, false, true, false},
      {kLocal, true, false, false},
      {3, true, true, false},
  };
  uint16_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(serial);
    network.sent.clear();
    network.loggedIn = c.loggedIn;
    CountingObject* object = Make(c.owner, serial++);
    // Bit 15 is set on purpose: passed through a signed 16-bit value, the code would arrive as
    // 0xFFFF8123.
    object->classId = 0x8123;
    object->AddToWorld(c.networked);
    ASSERT_EQ(network.Of("add").size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const auto add = network.Of("add")[0];
    EXPECT_EQ(add.owner, c.owner);
    EXPECT_EQ(add.code, 0x8123u);
    EXPECT_EQ(add.bytes, StateBytes(*object));
  }
}

TEST_F(ObjectEngineTest, ClearingAnEmptyEngineReportsNothing) {
  engine.Clear();
  EXPECT_EQ(engine.m_LocalOwner, 0);
  EXPECT_TRUE(network.sent.empty());
  EXPECT_EQ(log.text, "");
}

// Clear() has to tell of objects that are still there when it is done. The straggler is added by a
// hook while the remote objects are being removed, too late for the local ones' turn, so it stays
// in the table and in the step set and is listed under both.
TEST_F(ObjectEngineTest, ClearReportsWhatItCouldNotRemove) {
  // A remote object that leaves a local one behind as it goes.
  auto plant = [&] {
    CountingObject* remote = Make(3, 1);
    remote->onRemoved = [&](CountingObject*) {
      CountingObject* straggler = Make(kLocal, 4);
      straggler->classId = 12;
      straggler->category = 6;
      straggler->AddToWorld(false);
    };
    remote->AddToWorld(true);
  };
  plant();
  // Two ordinary objects, one of each kind, which Clear() does remove; they must not show up in
  // the report.
  Make(kLocal, 2)->AddToWorld(false);
  Make(9, 2)->AddToWorld(false);
  engine.m_NextSerial = 77;
  engine.Clear();

  // Each entry reads owner:serial(classId:category), under a line with the size of the container
  // it was found in.
  const std::string report = "local_objects.size=1\n7:4(12:6)\nm_UpdateSet_local.size=1\n7:4(12:6)\n";
  EXPECT_EQ(log.text, report);
  const auto requests = network.Of("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 48u);
  EventBuf read;
  read.Grow(static_cast<int32_t>(requests[0].bytes.size()));
  std::copy(requests[0].bytes.begin(), requests[0].bytes.end(), read.m_buf);
  // The received length has to be set before StartRead, since the bytes were copied in without
  // going through the buffer's own writing calls.
  read.m_len = static_cast<int32_t>(requests[0].bytes.size());
  read.StartRead();
  char text[256] = {};
  read.GetString(text, sizeof(text), 5);
  EXPECT_EQ(std::string(text), report);
  EXPECT_EQ(engine.m_LocalOwner, 0);
  // The serial counter outlives the clear, unlike the local owner, so numbering goes on from where
  // it was.
  EXPECT_EQ(engine.m_NextSerial, 77);

  // Without a network client the report goes nowhere.
  engine.Clear();
  engine.m_LocalOwner = kLocal;
  plant();
  log.text.clear();
  network.sent.clear();
  engine.m_Network = nullptr;
  engine.Clear();
  // The straggler is there again, so there was something to report; without a client not even the
  // log gets it.
  EXPECT_EQ(engine.local_objects.Size(), 1u);
  EXPECT_EQ(log.text, "");
  EXPECT_TRUE(network.sent.empty());
}

std::vector<uint8_t> DumpOf(ObjectEngine& engine) {
  FILE* file = std::tmpfile();
  engine.DumpScene(file);
  // The file position after the dump serves as its size, as the dump starts at the beginning of a
  // new file and leaves the position at its end.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// Writes the low bytes of the value, lowest first: 0x102 in two bytes becomes 02 01.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST_F(ObjectEngineTest, TheSceneDumpHoldsTheRemoteThenTheLocalObjects) {
  // An empty scene is ten bytes: the local owner in two, then a remote and a local count of four
  // bytes each, both 0.
  EXPECT_EQ(DumpOf(engine), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A null file must simply be accepted; coming back from the call is the whole check.
  engine.DumpScene(nullptr);

  // Serial 0x102 and, below, owner 0x304 have two different bytes each, so a swapped byte order
  // would show.
  CountingObject* local = Make(kLocal, 0x102);
  local->classId = 0x8005;
  local->extraStateBytes = 3;
  local->AddToWorld(false);
  CountingObject* remote = Make(0x304, 6);
  remote->classId = 2;
  remote->AddToWorld(true);

  std::vector<uint8_t> expected;
  PutLE(expected, kLocal, 2);
  PutLE(expected, 1, 4);
  for (CountingObject* object : {remote, local}) {
    // The local count stands between the two groups, not in the header. The remote object comes
    // first although the local one was added before it.
    if (object == local) PutLE(expected, 1, 4);
    int32_t bits = 0;
    const std::vector<uint8_t> state = StateBytes(*object, &bits);
    PutLE(expected, object->Owner(), 2);
    PutLE(expected, object->Serial(), 2);
    PutLE(expected, static_cast<uint32_t>(object->classId), 4);
    // The length is in bits, which the byte count alone could not give back when the state ends
    // inside a byte.
    PutLE(expected, static_cast<uint32_t>(bits), 4);
    expected.insert(expected.end(), state.begin(), state.end());
  }
  EXPECT_EQ(DumpOf(engine), expected);
}

TEST_F(ObjectEngineTest, TheEngineHoldsOneReferencePerTableEntry) {
  CountingObject* object = Make(kLocal, 3);
  object->AddToWorld(false);
  // The object is in the table, the step set and the octree, yet the count is 1: only the table
  // owns it. The other two hold plain pointers, so removal has to clear them before the last
  // reference goes.
  EXPECT_EQ(object->refCount, 1);
  EXPECT_TRUE(engine.m_Octree.Contains(&object->octreeNode));
  EXPECT_TRUE(object->RemoveFromWorld());
  EXPECT_EQ(journal.Of("delete"), Strings{"7:3"});
  EXPECT_EQ(engine.m_Octree.EntryCount(), 0u);
}

}  // namespace
