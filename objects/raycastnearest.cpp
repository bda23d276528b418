/*
 * Finds the nearest model crossing along a segment in two stages. The octree first fills a shared
 * candidate list, then each suitable candidate is ray cast with KeepNearest gathering its closest
 * crossing. Distances stay squared throughout.
 */
#include "objects/raycastnearest.h"

#include "objectengine/modelqueries.h"
#include "objects/object.h"

namespace {

// One list for every query: the query runs on the game thread only and
// empties it before it returns.
std::vector<Object*>& Candidates() {
  // Being shared, the list must not be queried again from inside a query: the inner call would
  // empty it under the outer loop.
  static std::vector<Object*> list;
  return list;
}

struct NearestCrossing {
  Float3 from;
  float best = 0;
  bool hit = false;
};

void KeepNearest(const Contact& contact, const Float3* /*normal*/, void* user) {
  auto* nearest = static_cast<NearestCrossing*>(user);
  const float d2 = LengthSquared(contact.point - nearest->from);
  // best starts at 0, which no squared distance can beat, so hit lets the first crossing in.
  if (!nearest->hit || d2 < nearest->best) {
    nearest->best = d2;
    nearest->hit = true;
  }
}

// Empties the list however the query ends.
struct ClearOnExit {
  std::vector<Object*>& list;
  ~ClearOnExit() { list.clear(); }
};

}  // namespace

const std::vector<Object*>& RayCastCandidates() { return Candidates(); }

Object* RayCastNearestObject(Object* skip, const Float3& from, const Float3& to, float radius, float* distanceSquared) {
  float best = LengthSquared(to - from);
  Object* found = nullptr;
  std::vector<Object*>& list = Candidates();
  ClearOnExit clear{list};
  list.clear();
  if (g_object_engine) g_object_engine->m_Octree.QuerySegment(list, from, to, radius, -1, -1);
  for (Object* candidate : list) {
    if (!candidate || candidate == skip) continue;
    if (candidate->shapeKind != 1 && candidate->shapeKind != 2) continue;
    if (!candidate->model) continue;
    NearestCrossing nearest{from};
    RayCastObject(candidate->model, candidate->position, candidate->GetRotationMatrix(), candidate->scale, from, to,
                  KeepNearest, &nearest);
    // The first crossing found is accepted whatever its distance; later ones must be strictly
    // nearer. Crossings at distances 8 and then 6 replace 64 with 36, and a tie keeps the earlier
    // candidate.
    if (nearest.hit && (!found || nearest.best < best)) {
      best = nearest.best;
      found = candidate;
    }
  }
  if (distanceSquared) *distanceSquared = best;
  return found;
}
