#include "objectengine/oe.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/logrepeats.h"
#include "objectengine/objectmanager.h"
#include "objectengine/objectstate.h"
#include "objects/object.h"
#include "wgafnet/clientif.h"

ObjectEngine* g_object_engine = nullptr;

bool IsHugePosition(const Float3& position) {
  auto huge = [](float coordinate) { return !(std::fabs(coordinate) <= kHugePosition); };
  return huge(position.x) || huge(position.y) || huge(position.z);
}

bool ObjectOrder::operator()(const Object* a, const Object* b) const { return KeyOrder(a->id) < KeyOrder(b->id); }
bool ObjectOrder::operator()(const Object* a, uint32_t order) const { return KeyOrder(a->id) < order; }
bool ObjectOrder::operator()(uint32_t order, const Object* b) const { return order < KeyOrder(b->id); }

namespace {

// Whether the engine time is past t (a signed difference, so the wrap of
// the 32-bit clock does not matter).
bool IsAfter(int32_t now, int32_t t) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(t)) > 0;
}

void EraseKey(ObjectSet& set, ObjectKey key) {
  auto found = set.find(KeyOrder(key));
  if (found != set.end()) set.erase(found);
}

// Asks for the lines of an object that its step reads and writes (its
// motion and flags, its octree entry's cell, forces, previous state, mass
// and octree move flags), which lie across the object: in a large world
// the objects do not stay in the caches from one step to the next.
void PrefetchObjectStep(const Object* object) {
  __builtin_prefetch(&object->position);
  __builtin_prefetch(&object->valid);
  __builtin_prefetch(&object->octreeNode.extent);
  __builtin_prefetch(&object->force);
  __builtin_prefetch(&object->previousPosition);
  __builtin_prefetch(&object->mass);
  __builtin_prefetch(&object->octreeMoveHeld);
}

}  // namespace

ObjectEngine::ObjectEngine() = default;

ObjectEngine::~ObjectEngine() {
  Clear();
  SetNumWorkerThreads(0);
  for (CollisionRecord* record : std::exchange(m_SpareRecords, {})) CollisionRecord::Free(record);
  // What was still queued gives its references back.
  for (const AddEntry& entry : std::exchange(m_AddQueue, {})) entry.object->Release();
  for (Object* object : std::exchange(m_UpdateQueue, {})) object->Release();
}

uint16_t ObjectEngine::GetLocalOwner() { return m_LocalOwner; }

bool ObjectEngine::IsLocalOwner(uint32_t owner) { return static_cast<uint16_t>(owner) == m_LocalOwner; }

void ObjectEngine::SetLocalOwner(uint16_t owner) {
  if (owner != 0 && owner != m_LocalOwner) {
    std::vector<ObjectKey> early;
    for (ObjectNode* node = remote_objects.First(); node; node = node->next) {
      if (KeyOwner(node->key) == owner) early.push_back(node->key);
    }
    // Removed at once, from the remote table, while the owner is not yet
    // the local one: a removal queued for after a step would look for the
    // key among the client's own objects first, and tell the server.
    const uint8_t deferred = std::exchange(m_DeferRemoves, 0);
    // The server may have sent any number of them, and may do so again: the
    // first is said, then how many more went, as the book says its counts.
    static constexpr const char* kEarly =
        "weird: the server added object (%u:%u) under this client's own id before naming it; dropped\n";
    GKLogRepeats* dropped = HeldLines();
    for (const ObjectKey key : early) {
      if (!remote_objects.Find(key)) continue;  // went with its parent
      LogPrintfHeld(dropped, g_game_log, kEarly, kEarly, owner, KeySerial(key));
      RemoveObject(key, false);
    }
    m_DeferRemoves = deferred;
    RemovePendingChildrenOfOwner(owner);
  }
  m_LocalOwner = owner;
}

void ObjectEngine::AllocateId(ObjectKey& key, uint16_t owner) {
  const bool local = IsLocalOwner(owner);
  uint16_t serial = local ? 0 : static_cast<uint16_t>(KeySerial(key) + 0x7FFF);
  // Every non-zero serial is tried once at most.
  for (int tried = 0; tried < 0xFFFF;) {
    if (local) {
      serial = m_NextSerial++;
    } else {
      ++serial;
    }
    if (serial == 0) continue;
    ++tried;
    const ObjectKey candidate = MakeObjectKey(owner, serial);
    const bool used = local ? local_objects.Find(candidate) != nullptr : GetObjectByID(candidate) != nullptr;
    if (!used) {
      key = candidate;
      return;
    }
  }
  LogPrintf(g_game_log, "AllocateId: every serial of owner %u is in use\n", owner);
  key = MakeObjectKey(owner, 0);
}

Object* ObjectEngine::GetObjectByID(ObjectKey key) {
  ObjectNode* node = (IsLocalOwner(KeyOwner(key)) ? local_objects : remote_objects).Find(key);
  return node ? node->value : nullptr;
}

void ObjectEngine::AddObject(Object* object, bool notify) {
  if (!object) return;
  if (object->HasParentKey() && !object->parent) return;
  object->AddRef();

  if (m_DeferAdds) {
    for (AddEntry& entry : m_AddQueue) {
      if (entry.object == object || entry.object->id == object->id) {
        entry.object->Release();
        entry = {object, static_cast<uint8_t>(notify)};
        return;
      }
    }
    m_AddQueue.push_back({object, static_cast<uint8_t>(notify)});
    return;
  }

  const bool local = IsLocalOwner(object->Owner());
  ObjectHashTable& table = local ? local_objects : remote_objects;
  ObjectSet& steps = local ? m_UpdateSet_local : m_UpdateSet_remote;

  if (ObjectNode* node = table.Find(object->id)) {
    Object* old = node->value;
    EraseKey(steps, node->key);
    table.Remove(node->key);
    old->RemovedFromWorld();
    old->Release();
  }

  if (local) {
    object->time = m_TimeMs;
  } else {
    object->rotationValid = 0;
    object->inertiaValid = 0;
  }
  table.Insert(object);
  steps.insert(object);

  if (local && notify && m_Network && m_Network->IsLoggedIn()) {
    EventBuf state;
    WriteObjectState(*object, state);
    m_Network->AddObject(object->Owner(), object->Serial(), static_cast<uint16_t>(object->classId), &state);
  }
  object->AddedToWorld();
  AttachPendingChildren(object);
}

GKLogRepeats* ObjectEngine::HeldLines() {
  // A step is the innermost span when it runs at all while a packet or a
  // demo step is handled (a handler's modal dialog runs frames).
  if (m_EngineLines.InSpan()) return &m_EngineLines;
  if (GKLogRepeats* lines = m_Network ? m_Network->PacketLines() : nullptr) return lines;
  if (m_ReplayLines.InSpan()) return &m_ReplayLines;
  // Whatever else runs (the collision pass, a script's call, a clear) may
  // meet what the server sent as well.
  return &m_EngineLines;
}

GKLogRepeats* HeldObjectLines() { return g_object_engine ? g_object_engine->HeldLines() : nullptr; }

bool ObjectEngine::RemoveObject(ObjectKey key, bool notify) {
  if (m_DeferRemoves) {
    if (m_RemoveQueued.insert(key).second) m_RemoveQueue.push_back(key);
    return true;
  }

  const bool localFirst = IsLocalOwner(KeyOwner(key));
  ObjectHashTable* table = localFirst ? &local_objects : &remote_objects;
  GKLogRepeats* lines = HeldLines();
  Object* object = table->Remove(key, lines);
  if (!object) {
    table = localFirst ? &remote_objects : &local_objects;
    object = table->Remove(key, lines);
  }
  if (!object) return RemovePendingChild(key);

  EraseKey(table == &local_objects ? m_UpdateSet_local : m_UpdateSet_remote, key);
  object->RemovedFromWorld();
  if (notify && IsLocalOwner(object->Owner()) && object->networked && m_Network && m_Network->IsLoggedIn()) {
    m_Network->RemoveObject(object->Owner(), object->Serial());
  }
  object->Release();
  return true;
}

void ObjectEngine::ProcessDeferredAdds() {
  m_DeferAdds = 0;
  while (!m_AddQueue.empty()) {
    const AddEntry entry = m_AddQueue.front();
    m_AddQueue.pop_front();
    AddObject(entry.object, entry.notify != 0);
    entry.object->Release();
  }
}

void ObjectEngine::ProcessDeferredRemoves(bool notify) {
  m_DeferRemoves = 0;
  while (!m_RemoveQueue.empty()) {
    const ObjectKey key = m_RemoveQueue.front();
    m_RemoveQueue.pop_front();
    m_RemoveQueued.erase(key);
    RemoveObject(key, notify);
  }
}

void ObjectEngine::Update() {
  // Steps may meet many objects the server sent that fail alike, step after
  // step: the first of each is said, then a count a minute.
  const GKLogRepeats::Span span(m_EngineLines);
  m_DeferRemoves = 1;
  m_DeferAdds = 1;
  StepInOrder(m_UpdateSet_remote, false, m_TimeMs);
  StepInOrder(m_UpdateSet_local, true, m_TimeMs);
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  ProcessDeferredAdds();
  ProcessDeferredRemoves(true);
}

void ObjectEngine::StepInOrder(ObjectSet& set, bool local, int32_t now) {
  m_StepRun.clear();
  // A step on the game thread may take any object out of the set, itself
  // included: then the next member is found by key. Otherwise it is the
  // stepped one's successor (one added meanwhile comes in its place).
  for (auto it = set.begin(); it != set.end();) {
    Object* object = *it;
    const uint32_t order = KeyOrder(object->id);
    if (m_NumWorkers > 0 && object->StepsAlone() && (!local || object->IsValid() == 1)) {
      if (IsAfter(now, object->time)) m_StepRun.push_back(object);
      ++it;
      continue;
    }
    if (!m_StepRun.empty()) {
      StepRun(local, now);
      // The run's steps leave the set as it was, unless a removal in it
      // could not wait for the end of the step.
      it = set.lower_bound(order);
      if (it == set.end() || *it != object) continue;
    }
    // The next object's lines come in while this one steps.
    if (auto ahead = std::next(it); ahead != set.end()) PrefetchObjectStep(*ahead);
    const uint64_t removals = set.Removals();
    StepObject(object, local, now);
    it = set.Removals() == removals ? std::next(it) : set.upper_bound(order);
  }
  if (!m_StepRun.empty()) StepRun(local, now);
}

void ObjectEngine::StepObject(Object* object, bool local, int32_t now) {
  if (local && object->IsValid() != 1) GKAssertReport(__FILE__, __LINE__, "tmpobj->IsValid()==1");
  if (!IsAfter(now, object->time)) return;
  if (local) {
    object->Simulate();
  } else {
    object->Predict();
  }
  object->time = now;
  RemoveIfHuge(object);
}

void ObjectEngine::RemoveIfHuge(Object* object) {
  if (!IsHugePosition(object->position)) return;
  // Removed as a received state with such a position is: nothing steps it
  // back, and whatever steers by it would turn by infinities.
  static constexpr const char* kHuge = "removed object (%d:%d) type (%s): huge position after a step\n";
  LogPrintfHeld(&m_EngineLines, g_game_log, kHuge, kHuge, object->Owner(), object->Serial(),
                ObjectClassName(static_cast<uint32_t>(object->classId)));
  RemoveObject(object->id, true);
}

void ObjectEngine::QueueUpdate(Object* object) {
  if (!object) return;
  auto queued = m_UpdateQueue.find(KeyOrder(object->id));
  if (queued != m_UpdateQueue.end()) {
    if (*queued == object) return;
    // An earlier object of this key left the world: this one takes its turn.
    Object* old = *queued;
    m_UpdateQueue.erase(queued);
    old->Release();
  }
  object->AddRef();
  m_UpdateQueue.insert(object);
}

void ObjectEngine::ProcessUpdateQueue() {
  if (m_UpdateQueue.empty()) return;
  EventBuf state;
  while (!m_UpdateQueue.empty()) {
    Object* object = *m_UpdateQueue.begin();
    m_UpdateQueue.erase(m_UpdateQueue.begin());
    if (object->IsValid() && m_Network) {
      WriteObjectState(*object, state);
      m_Network->UpdateObject(object->Owner(), object->Serial(), &state);
    }
    object->Release();
  }
}

void ObjectEngine::RemoveOwnerObjects(uint16_t owner) {
  RemovePendingChildrenOfOwner(owner);
  if (IsLocalOwner(owner)) {
    m_DeferRemoves = 1;
    for (ObjectNode* node = local_objects.First(); node; node = node->next) {
      if (KeyOwner(node->key) == owner) RemoveObject(node->key, true);
    }
    ProcessDeferredRemoves(false);
    return;
  }
  m_DeferRemoves = 0;
  for (int bucket = 0; bucket < ObjectHashTable::kBuckets; ++bucket) {
    // A removal may take further objects (children) with it: look again each time.
    for (;;) {
      const ObjectNode* found = nullptr;
      for (const ObjectNode* node : remote_objects.BucketNodes(bucket)) {
        if (KeyOwner(node->key) == owner) {
          found = node;
          break;
        }
      }
      if (!found) break;
      RemoveObject(found->key, true);
    }
  }
}

void ObjectEngine::AddPendingChild(Object* child, ObjectKey parentKey) {
  if (!child) return;
  const uint32_t order = KeyOrder(parentKey);
  auto [first, last] = m_PendingChildren.equal_range(order);
  for (auto it = first; it != last; ++it) {
    if (it->second == child) return;
  }
  child->AddRef();
  m_PendingChildren.emplace_hint(last, order, child);
}

void ObjectEngine::AttachPendingChildren(Object* parent) {
  const uint32_t order = KeyOrder(parent->id);
  auto [first, last] = m_PendingChildren.equal_range(order);
  if (first == last) return;
  // Taken out of the map before they are added: adding a child may attach
  // children of its own, or file new ones for this parent, which then wait
  // for the parent's next arrival.
  std::vector<Object*> waiting;
  for (auto it = first; it != last; ++it) waiting.push_back(it->second);
  m_PendingChildren.erase(first, last);
  for (Object* child : waiting) {
    parent->AddChild(child, child->localOffset, child->localOrientation);
    child->AddToWorld(parent->networked != 0);
    child->Release();
  }
}

bool ObjectEngine::RemovePendingChild(ObjectKey key) {
  for (auto it = m_PendingChildren.begin(); it != m_PendingChildren.end(); ++it) {
    if (it->second->id != key) continue;
    Object* child = it->second;
    m_PendingChildren.erase(it);
    child->Release();
    return true;
  }
  return false;
}

void ObjectEngine::RemovePendingChildrenOfOwner(uint16_t owner) {
  for (auto it = m_PendingChildren.begin(); it != m_PendingChildren.end();) {
    if (it->second->Owner() != owner) {
      ++it;
      continue;
    }
    Object* child = it->second;
    it = m_PendingChildren.erase(it);
    child->Release();
  }
}

void ObjectEngine::ClearPendingChildren() {
  for (auto& [key, child] : std::exchange(m_PendingChildren, {})) child->Release();
}
