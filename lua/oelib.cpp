/*
 * Gives the scripts a table of free functions that create, find and move objects, search the
 * engine's octree and step the simulation. Objects reach Lua through PushOEObject and come back
 * through CheckOEObject or a key lookup. The engine pointer is tested before use, and most
 * functions answer nothing when it is null. The query lists and pause flags sit in one OELibState
 * per Lua state, which State makes on first use; ListLease lends a list to a query and empties it
 * afterwards. DoFrame joins the stepping calls: Interact and Update for each due step, then
 * ProcessUpdateQueue once.
 */
#include "lua/oelib.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/objecthold.h"
#include "lua/oeid.h"
#include "lua/oeobject.h"
#include "lua/scriptlibraries.h"
#include "objectengine/modelqueries.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/beamfence.h"
#include "objects/mineinfo.h"
#include "objects/object.h"
#include "platform/files.h"

namespace {

// What the library keeps per state: a userdata in the registry, so the
// lists go when the state closes.
struct OELibState {
  // Indexed by the OEQueryList value, so a new query function needs its own enumerator before
  // kCount.
  std::vector<Object*> lists[static_cast<int>(OEQueryList::kCount)];
  // While set, DoFrame still moves the engine time and counts steps, but runs neither Interact nor
  // Update.
  bool paused = false;
  // A one-shot pass: the next due step runs even when paused and clears the flag.
  bool frameAdvance = false;
  // Set at the first skip and not cleared again, so a machine that keeps lagging writes one log
  // line per Lua state, not one per frame.
  bool lagLogged = false;
};

// The registry is shared by all libraries of the state, and FindState casts whatever lies under
// this key without checking its type, so nothing else may use it.
const char kStateKey[] = "kessaran.OE";

// Lua owns and frees the userdata block, so only the destructor runs here; a delete would free the
// memory twice.
int CollectState(lua_State* L) {
  static_cast<OELibState*>(lua_touserdata(L, 1))->~OELibState();
  return 0;
}

// A missing entry reads as nil, which lua_touserdata turns into null. The pointer stays good after
// the pop because the registry still refers to the userdata.
OELibState* FindState(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
  auto* state = static_cast<OELibState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return state;
}

// The object is constructed before the metatable with __gc is attached, so the collector can't run
// CollectState on raw memory.
OELibState& State(lua_State* L) {
  if (OELibState* state = FindState(L)) return *state;
  void* memory = lua_newuserdata(L, sizeof(OELibState));
  auto* state = new (memory) OELibState;
  lua_newtable(L);
  lua_pushcfunction(L, CollectState);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
  return *state;
}

// Lends a function its result list, grown to the capacity it keeps, and
// empties it on every way out (a raising push included).
class ListLease {
 public:
  ListLease(lua_State* L, OEQueryList which) : m_list(State(L).lists[static_cast<int>(which)]) {
    // clear() keeps the capacity, so the reserve allocates on the first use only, and later
    // searches of up to 128 hits need no allocation.
    if (m_list.capacity() < kQueryListCapacity) m_list.reserve(kQueryListCapacity);
    m_list.clear();
  }
  // The list holds bare pointers without a counted reference. Left in place after the call, they
  // could point at objects that have since gone.
  ~ListLease() { m_list.clear(); }
  ListLease(const ListLease&) = delete;
  ListLease& operator=(const ListLease&) = delete;
  std::vector<Object*>& get() { return m_list; }

 private:
  std::vector<Object*>& m_list;
};

// An absent or nil filter is -1, else a checked integer.
int32_t FilterArg(lua_State* L, int index) {
  // A script that passes -1 itself gets the same search as one that leaves the filter out. A value
  // that can't be read as a number raises a Lua error.
  if (lua_isnoneornil(L, index)) return -1;
  return ClampToInt32(luaL_checknumber(L, index));
}

// A key from one number (exactly one argument) or from owner and serial.
ObjectKey KeyArgs(lua_State* L, int first, bool oneNumber) {
  // One number is taken as the whole 32-bit key. In the other form each half keeps its low 16
  // bits, so an owner of 65539 counts as 3.
  if (oneNumber) return NumberToUint32(LooseNumber(L, first));
  return MakeObjectKey(static_cast<uint16_t>(NumberToUint32(LooseNumber(L, first))),
                       static_cast<uint16_t>(NumberToUint32(LooseNumber(L, first + 1))));
}

// Callers treat the result as borrowed and don't release it; those that go on to send commands or
// measure put it in an ObjectHold first.
Object* FindObject(ObjectKey key) { return g_object_engine ? g_object_engine->GetObjectByID(key) : nullptr; }

// Pushes a new array of the list's objects, sized to it, in list order.
int PushObjectArray(lua_State* L, const std::vector<Object*>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    // The slot comes from the list position, so a null entry leaves a hole: with the second of
    // three null, slots 1 and 3 are filled.
    if (!list[i]) continue;
    PushOEObject(L, list[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// ---- objects and keys ----

int CreateObject(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  Object* object = CreateScriptObject(L);
  if (!object) return 0;
  PushOEObject(L, object);
  // CreateScriptObject handed over one reference and the pushed value took its own. Releasing
  // before the push could destroy the object.
  object->Release();
  return 1;
}

int AddToWorld(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  ObjectHold hold(*CheckOEObject(L, 1));
  const bool networked = CheckBoolean(L, 2) != 0;
  if (!g_object_engine) return 0;
  // An empty value or an object already in the world is passed over and the answer is still true,
  // so true doesn't prove that this call added anything.
  if (hold.get() && !hold.get()->valid) hold.get()->AddToWorld(networked);
  lua_pushboolean(L, 1);
  return 1;
}

int GetObjectByID(lua_State* L) {
  if (!g_object_engine) return 0;
  // An unknown key pushes nil, while a missing engine returns no value at all; an assignment in
  // the script sees nil either way.
  PushOEObject(L, FindObject(KeyArgs(L, 1, lua_gettop(L) == 1)));
  return 1;
}

int SplitNodeObjectID(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  // For 196615 (0x00030007) the script gets 3, the upper half, and 7, the lower half.
  const uint32_t id = NumberToUint32(LooseNumber(L, 1));
  lua_pushnumber(L, id >> 16);
  lua_pushnumber(L, id & 0xFFFF);
  return 2;
}

int GetObjectTypeByID(lua_State* L) {
  Object* object = FindObject(KeyArgs(L, 1, lua_gettop(L) == 1));
  if (!object) return 0;
  lua_pushnumber(L, object->classId);
  return 1;
}

int GetObjectParameterByID(lua_State* L) {
  if (!lua_isstring(L, 1)) return 0;
  const char* name = lua_tostring(L, 1);
  // The name takes the first slot, so a total of two arguments means the key came as one number.
  Object* object = FindObject(KeyArgs(L, 2, lua_gettop(L) == 2));
  if (!object || !g_object_manager) return 0;
  // The remainder drops bit 0x8000 and what lies above it, so classes 5 and 32773 share a
  // definition. The cast to unsigned comes first because a negative id would otherwise give a
  // negative remainder.
  ObjectDef* definition = g_object_manager->FindDef(static_cast<uint32_t>(object->classId) % 32768);
  const char* value = definition ? definition->GetParameter(name) : nullptr;
  if (!value) return 0;
  lua_pushstring(L, value);
  return 1;
}

int PushTable(lua_State* L, const ObjectHashTable& table) {
  lua_createtable(L, static_cast<int>(table.Size()), 0);
  int index = 1;
  // The index advances in the loop header, so a node without a value leaves a gap at its place
  // instead of shifting the later ones.
  for (ObjectNode* node = table.First(); node; node = node->next, ++index) {
    if (!node->value) continue;
    PushOEObject(L, node->value);
    lua_rawseti(L, -2, index);
  }
  return 1;
}

int GetLocalObjects(lua_State* L) { return g_object_engine ? PushTable(L, g_object_engine->local_objects) : 0; }
int GetRemoteObjects(lua_State* L) { return g_object_engine ? PushTable(L, g_object_engine->remote_objects) : 0; }

int GetLocalObjectCount(lua_State* L) {
  if (!g_object_engine) return 0;
  lua_pushnumber(L, g_object_engine->local_objects.Size());
  return 1;
}

int GetRemoteObjectCount(lua_State* L) {
  if (!g_object_engine) return 0;
  lua_pushnumber(L, g_object_engine->remote_objects.Size());
  return 1;
}

int SetObjectPosition(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  ObjectHold hold(*CheckOEObject(L, 1));
  // Both arguments are checked and copied before the object is touched, so a wrong type raises
  // with the position unchanged.
  const Float3 position = *CheckGVector(L, 2);
  if (!hold.get()) return 0;
  hold.get()->position = position;
  ClearCachedTransform(hold.get());
  return 0;
}

int SetObjectOrientation(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  ObjectHold hold(*CheckOEObject(L, 1));
  const Quat orientation = *CheckQuaternion(L, 2);
  if (!hold.get()) return 0;
  hold.get()->orientation = orientation;
  // The assignment alone doesn't tell the object that its cached rotation and inertia belong to
  // the old orientation.
  ClearCachedTransform(hold.get());
  return 0;
}

// Carries one integer argument to an object command. The command gets the address of a local, so
// it can be used only until Do returns.
int SendIntCommand(lua_State* L, int command) {
  if (lua_gettop(L) != 2) return 0;
  ObjectHold hold(*CheckOEObject(L, 1));
  int32_t value = LenientInt32(L, 2);
  if (hold.get()) hold.get()->Do(command, &value);
  return 0;
}

int SetObjectSelectability(lua_State* L) { return SendIntCommand(L, 87); }
int SetObjectHideFromRadar(lua_State* L) { return SendIntCommand(L, 120); }

int ObjectExplode(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  ObjectHold hold(*CheckOEObject(L, 1));
  if (hold.get()) hold.get()->Do(14, nullptr);
  return 0;
}

int SetObjectShieldInfo(lua_State* L) {
  if (lua_gettop(L) != 4) return 0;
  ObjectHold hold(FindObject(KeyArgs(L, 1, false)));
  // Both numbers are converted before the first command goes out, so an error in the second can't
  // leave the maximum changed alone.
  int32_t maximum = LenientInt32(L, 3);
  int32_t rate = LenientInt32(L, 4);
  if (!hold.get()) return 0;
  hold.get()->Do(96, &maximum);
  hold.get()->Do(98, &rate);
  return 0;
}

int SetMineInfo(lua_State* L) {
  // These are globals and not part of OELibState, so they hold across Lua states and outlive them.
  g_mine_radius_factor = LooseFloat(L, 1);
  g_mine_min_radius = LooseFloat(L, 2);
  return 0;
}

int MakeBeamObject(lua_State* L) {
  const int count = lua_gettop(L);
  const char* className = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  const Float3 from = *CheckGVector(L, 2);
  const Float3 to = *CheckGVector(L, 3);
  // The optional ends are judged by argument count, not by nil: a fourth or fifth argument that is
  // present goes through CheckOEObject.
  ObjectHold source(count >= 4 ? *CheckOEObject(L, 4) : nullptr);
  ObjectHold target(count >= 5 ? *CheckOEObject(L, 5) : nullptr);
  Object* beam = className ? CreateBeamObject(className, from, to, source.get(), target.get()) : nullptr;
  PushOEObject(L, beam);
  if (beam) beam->Release();
  return 1;
}

int IsPrimaryType(lua_State* L) {
  // Tests the bit that the definition lookup drops: 32773 (0x8005) gives true, 5 gives false.
  lua_pushboolean(L, (NumberToUint32(LooseNumber(L, 1)) & 0x8000) != 0);
  return 1;
}

// ---- spatial queries ----

void QuerySphere(lua_State* L, std::vector<Object*>& list) {
  // Needs a live engine, which both callers test first. The arguments are read before the search,
  // so a bad one raises before the octree is entered.
  const Float3 centre = *CheckGVector(L, 1);
  const float radius = LooseFloat(L, 2);
  const int32_t filter = FilterArg(L, 3);
  g_object_engine->m_Octree.QuerySphere(list, centre, radius, filter);
}

int OctreeQuerySphereEmpty(lua_State* L) {
  if (!g_object_engine) return 0;
  ListLease lease(L, OEQueryList::kSphereEmpty);
  QuerySphere(L, lease.get());
  lua_pushboolean(L, lease.get().empty());
  return 1;
}

int OctreeQuerySphere(lua_State* L) {
  if (!g_object_engine) return 0;
  ListLease lease(L, OEQueryList::kSphere);
  QuerySphere(L, lease.get());
  return PushObjectArray(L, lease.get());
}

struct Segment {
  Float3 from;
  Float3 to;
};

// The octree's cylinder search takes the lock, advances the stamp and skips
// a cylinder of length 0 or outside the root cell.
Segment QueryCylinder(lua_State* L, std::vector<Object*>& list) {
  // Copied and returned, so that the exact test can reuse the end points without reading the
  // arguments again.
  const Segment segment{*CheckGVector(L, 1), *CheckGVector(L, 2)};
  const float radius = LooseFloat(L, 3);
  const int32_t filter = FilterArg(L, 4);
  g_object_engine->m_Octree.QuerySegment(list, segment.from, segment.to, radius, filter, -1);
  return segment;
}

int OctreeQueryCylinderEmpty(lua_State* L) {
  if (!g_object_engine) return 0;
  ListLease lease(L, OEQueryList::kCylinderEmpty);
  QueryCylinder(L, lease.get());
  lua_pushboolean(L, lease.get().empty());
  return 1;
}

// The octree search supplies candidates, and each suitable model is then tested against the
// segment itself. The script's radius widens only the candidate search. The answer is true on a
// hit, whereas OctreeQueryCylinderEmpty answers true when its list is empty.
int OctreeQueryCylinderEmptyExact(lua_State* L) {
  if (!g_object_engine) return 0;
  ListLease lease(L, OEQueryList::kCylinderEmptyExact);
  const Segment segment = QueryCylinder(L, lease.get());
  bool hit = false;
  for (Object* object : lease.get()) {
    if (!object || !object->model || (object->shapeKind != 1 && object->shapeKind != 3)) continue;
    if (OBBModel::IntersectSegment(object->model, object->position, object->GetRotationMatrix(), object->scale,
                                   segment.from, segment.to, 0.0f)) {
      hit = true;
      break;
    }
  }
  lua_pushboolean(L, hit);
  return 1;
}

int OctreeQueryCylinder(lua_State* L) {
  if (!g_object_engine) return 0;
  ListLease lease(L, OEQueryList::kCylinder);
  QueryCylinder(L, lease.get());
  return PushObjectArray(L, lease.get());
}

// The hit of a ray cast nearest to its start.
struct NearestHit {
  Float3 start;
  // The caller sets this to an upper bound before the cast. Left at 0 no contact would be kept,
  // since no squared distance is below it.
  float distanceSquared = 0;
  bool found = false;
  Float3 point;
  Float3 normal;
};

void KeepNearest(const Contact& contact, const Float3* normal, void* user) {
  auto* nearest = static_cast<NearestHit*>(user);
  const float d = LengthSquared(contact.point - nearest->start);
  // Written as a negated less-than so that a NaN distance is rejected too. With a bound of 37,
  // contacts at 25, 30 and 16 leave 16.
  if (!(d < nearest->distanceSquared)) return;
  nearest->distanceSquared = d;
  nearest->found = true;
  nearest->point = contact.point;
  nearest->normal = normal ? *normal : contact.normal;
}

int IsPointInsideObject(lua_State* L) {
  const Float3 point = *CheckGVector(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checknumber(L, 2);
  if (!g_object_engine) return 0;
  ListLease lease(L, OEQueryList::kPointInside);
  g_object_engine->m_Octree.QuerySphere(lease.get(), point, 0.1f, 3);
  // Casts a ray from the point away from the object's centre; if the nearest surface faces along
  // the ray, the ray is leaving and the point is inside. With centre 0, radius 10 and the point at
  // x = 4, the ray ends at x = 10 and the bound is 37. A face at x = 8 with normal +x gives 16 and
  // a positive dot product, so its point and normal are returned.
  for (Object* object : lease.get()) {
    if (!object) continue;
    Float3 d = point - object->position;
    // A point at the centre gives no direction to cast in, so the x axis stands in.
    if (LengthSquared(d) < 1e-6f) d = {1, 0, 0};
    const float length2 = LengthSquared(d);
    if (length2 >= 1e-6f) d = d * (1.0f / std::sqrt(length2));
    const Float3 outside = object->position + d * object->radius;
    NearestHit nearest;
    nearest.start = point;
    // The extra 1 lets a contact at the very end of the ray pass the strict comparison in
    // KeepNearest.
    nearest.distanceSquared = LengthSquared(outside - point) + 1;
    RayCastObject(object->model, object->position, object->GetRotationMatrix(), object->scale, point, outside,
                  KeepNearest, &nearest);
    if (!nearest.found || !(Dot(nearest.normal, d) > 0)) continue;
    if (!(nearest.distanceSquared > 0)) return 0;
    PushVector(L, nearest.point);
    PushVector(L, nearest.normal);
    return 2;
  }
  return 0;
}

int GetDistanceCenterByID(lua_State* L) {
  if (lua_gettop(L) != 4) return 0;
  const ObjectKey keyA = KeyArgs(L, 1, false);
  const ObjectKey keyB = KeyArgs(L, 3, false);
  ObjectHold a(FindObject(keyA));
  ObjectHold b(FindObject(keyB));
  if (!a.get() || !b.get()) return 0;
  // Tested after both lookups, so the same unknown key given twice answers nothing, not 0.
  if (keyA == keyB) return PushFloat(L, 0);
  Object* other = b.get();
  // Measures from the centre of the first object to the model of the second, so swapping the keys
  // can change the answer.
  const float distance = DistanceToObjectModel(other->model, other->position, other->GetRotationMatrix(), other->scale,
                                               a.get()->position, nullptr, nullptr, 1e30f);
  return PushFloat(L, distance);
}

// ---- engine control ----

int DumpScene(lua_State* L) {
  if (!lua_isstring(L, 1)) {
    LogPrintf(g_game_log, "Please specify a filename for DumpScene().\n");
    return 0;
  }
  const char* name = lua_tostring(L, 1);
  // Made beside the name and put in its place only when whole: a dump that
  // fails (a full disk) leaves an earlier dump of that name as it was.
  const bool written = plat::ReplaceRegularFile(name, [](FILE* file) {
    const unsigned char version[4] = {1, 0, 0, 0};
    if (std::fwrite(version, 1, sizeof version, file) != sizeof version) return false;
    if (g_object_engine) g_object_engine->DumpScene(file);
    // The engine's writes report nothing here, so the stream's error flag decides whether the dump
    // is whole. Without an engine the four version bytes alone count as a whole dump.
    return std::ferror(file) == 0;
  });
  if (!written) {
    LogPrintf(g_game_log, "DumpScene: cannot write %s (%s); it was not changed.\n", LogName(name).c_str(),
              std::strerror(errno));
  }
  return 0;
}

int Clear(lua_State*) {
  if (g_object_engine) g_object_engine->Clear();
  return 0;
}

int Interact(lua_State*) {
  // Runs whatever Pause has set, because only DoFrame reads that flag.
  if (g_object_engine) g_object_engine->Interact();
  return 0;
}

int Update(lua_State*) {
  if (g_object_engine) g_object_engine->Update();
  return 0;
}

int UpdateTime(lua_State*) {
  if (g_object_engine) g_object_engine->m_TimeMs = AfterMs(g_object_engine->m_TimeMs, g_object_engine->m_StepMs);
  return 0;
}

int ProcessUpdateQueue(lua_State*) {
  if (g_object_engine) g_object_engine->ProcessUpdateQueue();
  return 0;
}

// Whether the clock has reached the engine time (32-bit times wrap).
bool StepDue(int32_t clock, int32_t engineTime) {
  // The unsigned difference read as signed survives the wrap: clock -2147483648 against engine
  // time 2147483647 differs by 1, so the step is due. Equal times are due as well. It holds while
  // the two are less than 2^31 ms apart.
  return static_cast<int32_t>(static_cast<uint32_t>(clock) - static_cast<uint32_t>(engineTime)) >= 0;
}

int DoFrame(lua_State* L) {
  if (!g_object_engine) return 0;
  ObjectEngine& engine = *g_object_engine;
  OELibState& state = State(L);
  // A step of at least 1 makes sure that the loop moves forward and that the division below is not
  // by zero.
  const int32_t step = engine.m_StepMs > 0 ? engine.m_StepMs : 1;
  int count = 0;
  if (g_game_clock) {
    // Read once, so a clock that moves on while the steps run can't lengthen this frame.
    const int32_t clock = g_game_clock->time;
    while (StepDue(clock, engine.m_TimeMs)) {
      if (count == kMaxStepsPerFrame) {
        // A far-behind engine would spend every frame catching up: skip to
        // the clock on the same step grid.
        const uint32_t behind = static_cast<uint32_t>(clock) - static_cast<uint32_t>(engine.m_TimeMs);
        // Lands on the first grid time after the clock: 50 ms behind with a step of 20 gives 50 /
        // 20 + 1 = 3 steps, so the time moves by 60 and stands 10 ahead.
        engine.m_TimeMs = static_cast<int32_t>(static_cast<uint32_t>(engine.m_TimeMs) +
                                               (behind / static_cast<uint32_t>(step) + 1) * static_cast<uint32_t>(step));
        if (!state.lagLogged) {
          state.lagLogged = true;
          LogPrintf(g_game_log, "DoFrame: the engine fell behind the clock; skipped %u ms\n", behind);
        }
        break;
      }
      if (!state.paused || state.frameAdvance) {
        state.frameAdvance = false;
        engine.Interact();
        engine.Update();
      }
      // Also done while paused, so resuming doesn't bring a burst of overdue steps. Unsigned
      // arithmetic lets the time wrap without signed overflow.
      engine.m_TimeMs = static_cast<int32_t>(static_cast<uint32_t>(engine.m_TimeMs) + static_cast<uint32_t>(step));
      ++count;
    }
  }
  // Runs even when no step was due or there is no clock, so queued updates don't wait for the next
  // step.
  engine.ProcessUpdateQueue();
  lua_pushnumber(L, count);
  return 1;
}

int Pause(lua_State* L) {
  OELibState& state = State(L);
  // No argument pauses, but an explicit nil or false resumes, because only the count tells a
  // missing argument from nil.
  if (lua_gettop(L) == 0 || lua_toboolean(L, 1)) {
    state.paused = true;
    return 0;
  }
  state.paused = false;
  if (g_object_engine) g_object_engine->Update();
  return 0;
}

int FrameAdvance(lua_State* L) {
  State(L).frameAdvance = true;
  return 0;
}

int SetNumWorkerThreads(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return 0;
  int32_t count = ClampToInt32(luaL_checknumber(L, 1));
  if (count < 0 || !g_object_engine) return 0;
  // A request for 100 is logged and becomes 64; 0 is passed on, while negative numbers were
  // dropped above.
  if (count > kMaxScriptWorkers) {
    LogPrintf(g_game_log, "SetNumWorkerThreads: %d workers asked for, %d started\n", count, kMaxScriptWorkers);
    count = kMaxScriptWorkers;
  }
  g_object_engine->SetNumWorkerThreads(count);
  return 0;
}

int FindMajorWorldAxis(lua_State* L) {
  if (!g_object_engine) return 0;
  Float3 longest, middle, shortest, centre;
  g_object_engine->FindMajorWorldAxis(nullptr, &longest, &middle, &shortest, &centre);
  PushVector(L, longest);
  PushVector(L, middle);
  PushVector(L, shortest);
  PushVector(L, centre);
  return 4;
}

// The order is the table's surface.
const luaL_Reg kOEFunctions[] = {
    {"CreateObject", CreateObject},
    {"AddToWorld", AddToWorld},
    {"GetObjectByID", GetObjectByID},
    {"SplitNodeObjectID", SplitNodeObjectID},
    {"GetObjectTypeByID", GetObjectTypeByID},
    {"GetObjectParameterByID", GetObjectParameterByID},
    {"GetLocalObjects", GetLocalObjects},
    {"GetRemoteObjects", GetRemoteObjects},
    {"GetLocalObjectCount", GetLocalObjectCount},
    {"GetRemoteObjectCount", GetRemoteObjectCount},
    {"SetObjectPosition", SetObjectPosition},
    {"SetObjectOrientation", SetObjectOrientation},
    {"SetObjectSelectability", SetObjectSelectability},
    {"SetObjectHideFromRadar", SetObjectHideFromRadar},
    {"ObjectExplode", ObjectExplode},
    {"SetObjectShieldInfo", SetObjectShieldInfo},
    {"SetMineInfo", SetMineInfo},
    {"MakeBeamObject", MakeBeamObject},
    {"IsPrimaryType", IsPrimaryType},
    {"OctreeQuerySphereEmpty", OctreeQuerySphereEmpty},
    {"OctreeQuerySphere", OctreeQuerySphere},
    {"OctreeQueryCylinderEmpty", OctreeQueryCylinderEmpty},
    {"OctreeQueryCylinderEmptyExact", OctreeQueryCylinderEmptyExact},
    {"OctreeQueryCylinder", OctreeQueryCylinder},
    {"IsPointInsideObject", IsPointInsideObject},
    {"GetDistanceCenterByID", GetDistanceCenterByID},
    {"DumpScene", DumpScene},
    {"Clear", Clear},
    {"Interact", Interact},
    {"Update", Update},
    {"UpdateTime", UpdateTime},
    {"ProcessUpdateQueue", ProcessUpdateQueue},
    {"DoFrame", DoFrame},
    {"Pause", Pause},
    {"FrameAdvance", FrameAdvance},
    {"SetNumWorkerThreads", SetNumWorkerThreads},
    {"FindMajorWorldAxis", FindMajorWorldAxis},
    {"SetID", LuaOESetID},
    {"GetID", LuaOEGetID},
    {nullptr, nullptr},
};

}  // namespace

// Doesn't create the state, so asking has no side effect. Outside a running query the list is
// empty, as ListLease clears it, and only its capacity tells of earlier use.
const std::vector<Object*>* OEQueryListOf(lua_State* L, OEQueryList which) {
  OELibState* state = FindState(L);
  return state ? &state->lists[static_cast<int>(which)] : nullptr;
}

// Adds the functions only; the OELibState waits for the first call that needs it.
void RegisterOELibrary(lua_State* L) { LuaRegisterLibrary(L, "OE", kOEFunctions); }
