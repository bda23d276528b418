#pragma once
// The object engine: the owner of every world object of a session. Local
// objects (this client's owner) and the objects of every other owner live in
// two tables and two step sets; each engine step predicts the remote objects
// and simulates the local ones in key order; additions and removals asked
// for during a step wait in queues until the step ends; local objects whose
// state must go to the server wait in the send queue until the frame sends
// them; objects whose parent has not arrived wait as pending children.
//
// Everything here belongs to the game thread. The session owns the one
// engine and publishes it in g_object_engine.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "gk/logrepeats.h"
#include "objectengine/dealtobjects.h"
#include "objectengine/objecthashtable.h"
#include "objectengine/objectkey.h"
#include "objectengine/objectset.h"
#include "objectengine/octree.h"
#include "objectengine/physicsworker.h"

class NetworkIF;
class Object;

class ObjectEngine {
 public:
  ObjectEngine();
  virtual ~ObjectEngine();
  ObjectEngine(const ObjectEngine&) = delete;
  ObjectEngine& operator=(const ObjectEngine&) = delete;

  // Fills the key with owner and a free serial. The local owner's serials
  // come from one rising counter; another owner's start at the key's
  // incoming serial + 0x8000. 0 and keys in use are skipped; when every
  // serial is taken the serial is 0 (logged).
  virtual void AllocateId(ObjectKey& key, uint16_t owner);
  virtual uint16_t GetLocalOwner();
  // Whether the low 16 bits of owner are the local owner.
  virtual bool IsLocalOwner(uint32_t owner);
  // Makes owner the local owner id. Objects the server added under it
  // before this client knew the id for its own would stand beside the
  // client's own objects of the same keys, out of the server's reach (its
  // messages naming the local owner are refused): each is dropped, with a
  // "weird:" line, as are children waiting under that owner.
  void SetLocalOwner(uint16_t owner);

  // Enters the object (queued while a step runs). notify: tell the server
  // about a local object when logged in.
  void AddObject(Object* object, bool notify);
  // Removes the object of that key (queued while a step runs); false when
  // the key is in no table and is no pending child.
  bool RemoveObject(ObjectKey key, bool notify);
  // Looks only in the table of the key's owner.
  Object* GetObjectByID(ObjectKey key);

  // Puts the object once into the send queue.
  void QueueUpdate(Object* object);
  // Sends the state of every queued object still in the world, in key order.
  void ProcessUpdateQueue();

  // The collision pass, the first half of a step: on the physics workers
  // when there are any, else inline.
  void Interact();
  // The second half of a step: predicts the remote and simulates the local
  // objects whose last step is behind m_TimeMs, then applies what was queued.
  void Update();
  void ProcessDeferredAdds();
  void ProcessDeferredRemoves(bool notify);

  // Removes every object and pending child, reports what could not be
  // removed, and forgets the local owner.
  void Clear();
  void RemoveOwnerObjects(uint16_t owner);

  // Keeps a child until its parent's key enters the world.
  void AddPendingChild(Object* child, ObjectKey parentKey);
  void AttachPendingChildren(Object* parent);
  bool RemovePendingChild(ObjectKey key);
  void RemovePendingChildrenOfOwner(uint16_t owner);
  void ClearPendingChildren();

  // A little-endian snapshot of both tables (nothing for a null file).
  void DumpScene(FILE* file);

  // Replaces the physics workers by count new ones (at most
  // kMaxPhysicsWorkers); below 1 none are kept and the collision pass runs
  // inline. Workers that go are stopped and joined first. Asked for from a
  // callback of the collision pass, the change waits for the pass to end.
  void SetNumWorkerThreads(int count);
  static constexpr int kMaxPhysicsWorkers = 64;

  // Fits a box around the positions of the local objects: its centre, its
  // half-axes longest first, and the unit direction of the longest, which is
  // also returned. Any output may be null.
  Float3 FindMajorWorldAxis(Float3* majorAxis, Float3* longest, Float3* middle, Float3* shortest, Float3* centre);

  uint16_t m_LocalOwner = 0;
  uint16_t m_NextSerial = 1;
  NetworkIF* m_Network = nullptr;
  // See HeldObjectLines.
  GKLogRepeats* HeldLines();
  // The book of the demo playing: a recording holds what a server sent, and
  // both the session's lines and the engine's are held while a demo step
  // plays its records. Ended when the demo stops.
  GKLogRepeats m_ReplayLines;
  // The step length, which every step of the session reads, and the time
  // of the step being simulated (ms, wrapping).
  int32_t m_StepMs = 32;
  int32_t m_TimeMs = 0;
  float m_StepSeconds = 0.032f;
  octree m_Octree;
  uint8_t m_DeferRemoves = 0;
  uint8_t m_DeferAdds = 0;
  // Each member holds one reference.
  ObjectSet m_UpdateQueue;
  struct AddEntry {
    Object* object;
    uint8_t notify;
  };
  // Each entry holds one reference.
  std::deque<AddEntry> m_AddQueue;
  std::deque<ObjectKey> m_RemoveQueue;
  // The objects stepped each step; they hold no reference.
  ObjectSet m_UpdateSet_local;
  ObjectSet m_UpdateSet_remote;
  // Each table holds one reference on each object in it.
  ObjectHashTable local_objects;
  ObjectHashTable remote_objects;
  std::unique_ptr<GKPhysicsWorkerThread[]> m_Workers;
  int m_NumWorkers = 0;
  // Records of the collision pass that have been used, taken again before
  // the pool is asked; the engine gives them back when it goes.
  std::vector<CollisionRecord*> m_SpareRecords;
  // The record of the pass's inline tests, kept for its contact array; a
  // pass started from a callback of another uses a record of its own.
  CollisionRecord m_InlineRecord;
  bool m_InlineRecordBusy = false;
  // The collision pass's pairs in key order, and those of them it found,
  // kept for their memory.
  std::vector<OctreePairTable::KeyedPair> m_PassOrder;
  std::vector<OctreePairTable::KeyedPair> m_PassWalked;
  // The objects of the pass's dealt pairs as dealt, and the pass's number.
  DealtObjectStore m_DealtObjects;
  int32_t m_PassStamp = 0;
  // Objects that step alone, gathered in step order until an object that
  // does not comes up; kept for its memory.
  std::vector<Object*> m_StepRun;
  std::vector<uint8_t> m_StepFlags;
  // The engine's book, for its whole life: the lines of its steps, and of
  // whatever it does outside a received packet or a demo step.
  GKLogRepeats m_EngineLines;
  // Below this many objects per thread a run is stepped on the game thread:
  // handing it to the workers would cost more than it saves.
  static constexpr size_t kStepsPerThread = 128;
  bool m_InCollisionPass = false;
  bool m_WorkerCountPending = false;
  int m_PendingWorkerCount = 0;
  // Parent key (in KeyOrder) to a waiting child; each entry holds one
  // reference on the child.
  std::multimap<uint32_t, Object*> m_PendingChildren;

 private:
  // Takes an object that a step left at a huge position out of the world
  // (queued, as the step runs), with one log line.
  void RemoveIfHuge(Object* object);
  // Steps the members of the set whose last step is behind now, in set
  // order: each object that steps alone joins the run, which is stepped
  // (spread over the workers) before the next object that does not, so that
  // every step sees the others just as one after the other would.
  void StepInOrder(ObjectSet& set, bool local, int32_t now);
  // One object's step on the game thread.
  void StepObject(Object* object, bool local, int32_t now);
  // The run's steps, on the workers and the game thread; then, on the game
  // thread and in step order, what each step leaves to it: the octree move,
  // the time of the step, the check for a huge position.
  void StepRun(bool local, int32_t now);
  // What Clear could not remove; empty when nothing is left.
  std::string LeftoverReport() const;
  std::unordered_set<ObjectKey> m_RemoveQueued;
  std::recursive_mutex m_Lock;
};

// The session's engine while it exists; null otherwise.
extern ObjectEngine* g_object_engine;

// The book that holds the lines of what the server sent: the connection's
// while a received packet is parsed, the demo's while a demo step plays,
// else the engine's own; null without an engine. Object code that logs what
// a server's message can repeat (state readers, destructors) logs through
// it.
GKLogRepeats* HeldObjectLines();

// Coordinates beyond this (in absolute value) mark a broken state: an object
// that is sent such a position, or steps to one, is not kept.
constexpr float kHugePosition = 1500000.0f;
// Beyond the limit in any coordinate, or not a number at all.
bool IsHugePosition(const Float3& position);
