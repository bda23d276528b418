// The targeting console commands: each picks an object (front of the view,
// nearest, next in table order) and selects it, or clears the target when
// it finds none.
#include <cstring>
#include <vector>

#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "lua/clientqueries.h"
#include "objectengine/oe.h"

namespace {

constexpr float kNoDistance = 1e27f;

bool NeverPicked(int32_t category) { return category == 2 || category == 9 || category == 14 || category == 15; }

ObjectKey KeyOf(const Object* object) { return object ? object->id : 0; }

// Of the remote objects the filter takes, the one farthest from the point
// below the limit (the first of equal ones); null when none.
template <typename Filter>
Object* Farthest(const Float3& from, float below, Filter take) {
  Object* best = nullptr;
  float bestDistance = 0;
  for (ObjectKey key : TableKeys(g_object_engine->remote_objects, nullptr, true)) {
    Object* object = FindObject(key);
    if (!object || !take(object)) continue;
    const float d2 = LengthSquared(object->position - from);
    if (d2 > 0 && d2 < below && (!best || d2 > bestDistance)) {
      best = object;
      bestDistance = d2;
    }
  }
  return best;
}

class TargetCommands {
 public:
  explicit TargetCommands(RadarHUD& hud) : m_hud(hud), m_view(hud.m_viewPosition), m_forward(hud.ViewForward()) {}

  void None() { m_hud.SetTarget(0); }

  void NextFront() {
    m_hud.GetTargetObject();
    m_hud.SetTarget(KeyOf(m_hud.PickTarget(m_view, m_forward, "RadarNextFront")));
  }
  void NextFrontEnemy() {
    m_hud.GetTargetObject();
    m_hud.SetTarget(KeyOf(m_hud.PickTarget(m_view, m_forward, nullptr)));
  }
  void NextNearestEnemy() {
    m_hud.GetTargetObject();
    m_hud.SetTarget(KeyOf(m_hud.PickTarget(m_view, m_forward, "RadarNextNearestEnemy")));
  }
  void NextNearestPowerup() {
    m_hud.GetTargetObject();
    m_hud.SetTarget(KeyOf(m_hud.PickTarget(m_view, m_forward, "RadarNextNearestPowerup")));
  }

  void PrevFront() {
    m_hud.GetTargetObject();
    m_hud.SetTarget(KeyOf(Farthest(m_view, kNoDistance, [this](Object* o) {
      return IsSelectable(o) && DetectedStrict(o) && NotOnSmallParent(o) && InFront(m_view, m_forward, o->position);
    })));
  }
  void PrevFrontEnemy() {
    m_hud.GetTargetObject();
    m_hud.SetTarget(KeyOf(Farthest(m_view, kNoDistance, [this](Object* o) {
      return o->category == kCategoryShip && DetectedStrict(o) && NotOnSmallParent(o) &&
             InFront(m_view, m_forward, o->position) && IsEnemy(o);
    })));
  }
  // Of the category's detected enemies nearer than the current target (any
  // distance without a target of that category), the farthest: the target
  // steps inwards and clears once the nearest is reached.
  void PrevNearest(int32_t category) {
    Object* current = m_hud.GetTargetObject();
    const ObjectKey target = m_hud.m_target;
    const float below =
        current && current->category == category ? LengthSquared(current->position - m_view) : kNoDistance;
    m_hud.SetTarget(KeyOf(Farthest(m_view, below, [category, target](Object* o) {
      return o->category == category && o->id != target && DetectedStrict(o) && NotOnSmallParent(o) && IsEnemy(o);
    })));
  }

  // The next (or previous) remote object in table order that may be
  // targeted.
  void Step(bool forward) {
    Object* current = m_hud.GetTargetObject();
    ObjectHashTable& remote = g_object_engine->remote_objects;
    const ObjectNode* from = nullptr;
    if (current && !g_object_engine->IsLocalOwner(current->Owner())) from = remote.Find(m_hud.m_target);
    for (ObjectKey key : TableKeys(remote, from, forward)) {
      Object* object = FindObject(key);
      if (object && m_hud.CheckTarget(key) == 1 && IsSelectable(object)) {
        m_hud.SetTarget(key);
        return;
      }
    }
    m_hud.SetTarget(0);
  }

  // The next (or previous) object of the table that holds the target, from
  // the local objects when there is none, whatever it is but scenery.
  void LocalStep(bool forward) {
    Object* current = m_hud.GetTargetObject();
    const ObjectHashTable* table = &g_object_engine->local_objects;
    const ObjectNode* from = nullptr;
    if (current) {
      if (!g_object_engine->IsLocalOwner(current->Owner())) table = &g_object_engine->remote_objects;
      from = table->Find(m_hud.m_target);
      if (!from) table = &g_object_engine->local_objects;
    }
    for (ObjectKey key : TableKeys(*table, from, forward)) {
      Object* object = FindObject(key);
      if (object && !NeverPicked(object->category)) {
        m_hud.SetTarget(key);
        return;
      }
    }
    m_hud.SetTarget(0);
  }

 private:
  RadarHUD& m_hud;
  const Float3 m_view;
  const Float3 m_forward;
};

}  // namespace

void RunRadarTargetCommand(const char* name) {
  RadarHUD* hud = g_radar_hud;
  if (!hud || !name) return;
  static const struct {
    const char* name;
    void (*run)(TargetCommands&);
  } kCommands[] = {
      {"RadarNone", [](TargetCommands& c) { c.None(); }},
      {"RadarNextFront", [](TargetCommands& c) { c.NextFront(); }},
      {"RadarPrevFront", [](TargetCommands& c) { c.PrevFront(); }},
      {"RadarNextFrontEnemy", [](TargetCommands& c) { c.NextFrontEnemy(); }},
      {"RadarPrevFrontEnemy", [](TargetCommands& c) { c.PrevFrontEnemy(); }},
      {"RadarNextNearestEnemy", [](TargetCommands& c) { c.NextNearestEnemy(); }},
      {"RadarPrevNearestEnemy", [](TargetCommands& c) { c.PrevNearest(kCategoryShip); }},
      {"RadarNextNearestPowerup", [](TargetCommands& c) { c.NextNearestPowerup(); }},
      {"RadarPrevNearestPowerup", [](TargetCommands& c) { c.PrevNearest(kCategoryPowerUp); }},
      {"RadarNext", [](TargetCommands& c) { c.Step(true); }},
      {"RadarPrev", [](TargetCommands& c) { c.Step(false); }},
      {"LocalRadarNext", [](TargetCommands& c) { c.LocalStep(true); }},
      {"LocalRadarPrev", [](TargetCommands& c) { c.LocalStep(false); }},
  };
  for (const auto& command : kCommands) {
    if (std::strcmp(command.name, name) != 0) continue;
    // Without a world there is nothing to find.
    if (!g_object_engine) {
      hud->SetTarget(0);
      return;
    }
    TargetCommands commands(*hud);
    command.run(commands);
    return;
  }
}
