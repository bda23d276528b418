// Where a point lies against a fog volume's closed shell: the side of the
// nearest triangle the point is on tells inside from outside.
#include <cmath>

#include "gk/gkmatrix.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/fogshell.h"
#include "gk/supervisor/supervisorscene.h"

int32_t FogVolumeState(const Float3& point, float radius, const GKMeshObject* volume) {
  // A volume without a shell has no inside to be near.
  if (!volume || !volume->m_volumeshape) return 0;
  const FogShellDistance distance = CurrentFogShellDistance();
  if (!distance) return 0;
  Float3 position;
  Quat orientation;
  volume->GetWorldTransform(&position, &orientation);
  Matrix3 r;
  QuatToMatrix3(r, orientation);
  Float3 closest = point;
  Float3 local{0, 0, 0};
  const float d = distance(volume->m_volumeshape, position, r, volume->m_scale, point, &closest, &local, 1e30f);
  // The triangle's normal comes in model space; the side test is made in
  // the world, so it is turned as the model is.
  const Float3 normal{r.m[0][0] * local.x + r.m[1][0] * local.y + r.m[2][0] * local.z,
                      r.m[0][1] * local.x + r.m[1][1] * local.y + r.m[2][1] * local.z,
                      r.m[0][2] * local.x + r.m[1][2] * local.y + r.m[2][2] * local.z};
  const Float3 v = closest - point;
  if (Dot(normal, v) > 0) {
    const float deep = radius + volume->m_fogthickness;
    return d > deep * deep ? 2 : 1;
  }
  return d > radius * radius ? 0 : 1;
}
