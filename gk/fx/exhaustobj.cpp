/*
 * Keeps a trail of particles in parallel arrays whose first m_count entries are alive, in no fixed
 * order. Update ages and moves them, closing gaps with the last entry, then adds what the rate,
 * throttle, effects quality and camera distance allow. The draw primitive points straight at these
 * arrays, so they are sized once and stay put until the destructor. Render measures the camera
 * distance, which thins the next emission.
 */
#include "gk/fx/exhaustobj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxparticlegroup.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxshared.h"
#include "gk/gkmalloc.h"
#include "gk/gkmatrix.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

constexpr uint32_t kAlphaMaterialFlags = 37;
constexpr uint32_t kPremultipliedMaterialFlags = 8197;
constexpr float kDegradationDistance = 1000;

// Room for the particles alive at once at the full rate, with half again to
// spare; at least one, and no more than a particle group may hold whatever
// the data say.
int32_t RoomFor(float startDelay, float lifespan, float numPerSec) {
  // A delay of 0, a lifespan of 2 and 40 per second give 120 entries.
  const double wanted = (static_cast<double>(startDelay) + lifespan) * numPerSec * 1.5;
  if (!(wanted >= 1)) return 1;  // also what is no number
  if (wanted >= kFXMaxParticlesPerGroup) return kFXMaxParticlesPerGroup;
  return static_cast<int32_t>(wanted);
}

template <class T>
T* Array(int32_t count) {
  return static_cast<T*>(gkmalloc(sizeof(T) * static_cast<size_t>(count)));
}

float NoNaN(float value) { return std::isnan(value) ? 0.0f : value; }

}  // namespace

ExhaustObj::ExhaustObj(float startDelay, float lifespan, float numPerSec, float deviation, float sizeFactor,
                       const float rgba[4], int32_t flags, const char* texture, float exhaustSpeed,
                       bool degradationOverride, float scale)
    : GEffect(scale),
      m_textureName(texture),
      m_lifespan(lifespan),
      m_deviation(deviation),
      m_sizeFactor(sizeFactor),
      m_startDelay(startDelay),
      m_numPerSec(numPerSec),
      m_exhaustFlags(flags),
      m_alpha(rgba[3]),
      m_exhaustSpeed(exhaustSpeed),
      m_maxEntries(RoomFor(startDelay, lifespan, numPerSec)),
      m_k(std::log(0.1f) / (0.3f * lifespan)),
      m_degradationOverride(degradationOverride) {
  m_positions = Array<float>(3 * m_maxEntries);
  m_velocities = Array<float>(3 * m_maxEntries);
  m_colours = Array<float>(4 * m_maxEntries);
  m_life = Array<float>(m_maxEntries);
  m_sizes = Array<float>(m_maxEntries);
  // Red, green and blue are the same in every slot and written only here; later code touches just
  // the alpha.
  for (int32_t i = 0; i < m_maxEntries; ++i) std::copy(rgba, rgba + 4, m_colours + 4 * i);
  const uint32_t materialFlags = (flags & kExhaustAlpha)           ? kAlphaMaterialFlags
                                 : (flags & kExhaustPremultiplied) ? kPremultipliedMaterialFlags
                                                                   : kAdditiveMaterialFlags;
  m_material = MakeEffectMaterial(rgba, materialFlags, texture);
  m_prim.type = kPrimSprites;
  m_prim.count = 0;
  m_prim.positions = m_positions;
  m_prim.colours = m_colours;
  m_prim.spriteSize = 1;
  m_prim.sizes = m_sizes;
  m_prim.material = m_material;
}

ExhaustObj::~ExhaustObj() {
  // Off the lists first, so that nothing draws or updates the object once its arrays are gone.
  if (m_post != -1) Unpost(m_post);
  if (m_enableupdates) DisableUpdates();
  for (float* array : {m_positions, m_velocities, m_colours, m_life, m_sizes}) std::free(array);
  ReleaseEffectMaterial(m_material);
}

void ExhaustObj::TakeLast(int32_t i) {
  // The caller has already lowered m_count, so it is the index of the entry being moved.
  const int32_t last = m_count;
  m_life[i] = m_life[last];
  std::copy_n(m_positions + 3 * last, 3, m_positions + 3 * i);
  std::copy_n(m_velocities + 3 * last, 3, m_velocities + 3 * i);
  m_sizes[i] = m_sizes[last];
  m_colours[4 * i + 3] = m_colours[4 * last + 3];
}

void ExhaustObj::Age(float dt) {
  const float L = m_lifespan;
  int32_t i = 0;
  while (i < m_count) {
    m_life[i] -= dt;
    const float life = m_life[i];
    // With 5 alive and slot 1 expired, m_count becomes 4 and entry 4 moves into slot 1. It has not
    // been aged this frame, so i stays where it is.
    if (life <= 0) {
      --m_count;
      if (i == m_count) break;
      // Slot i now holds the former last entry: look at it again.
      TakeLast(i);
      continue;
    }
    float* p = m_positions + 3 * i;
    const float* v = m_velocities + 3 * i;
    for (int c = 0; c < 3; ++c) p[c] += dt * v[c];
    float& size = m_sizes[i];
    if (life >= L) {
      size = 0;  // still in the start delay
    } else {
      const float f = life / L;
      m_colours[4 * i + 3] = NoNaN(f * m_alpha);
      if ((m_exhaustFlags & kTrailShrink) && f < 0.2f) {
        // Works on from the size of the frame before, losing m_sizeFactor per second; from full
        // size that takes one second, whatever the lifespan.
        size -= dt * m_sizeFactor;
      } else {
        size = m_sizeFactor;
        // With a lifespan of 2, m_k is about -3.84 and a particle aged 0.6 has 1 - exp(-2.3), or
        // 90 %, of its size. The fast form gets there at 0.3; the slow one reaches about 78 % by
        // the end of life.
        if (m_exhaustFlags & kTrailGrow)
          size *= 1 - std::exp((L - life) * m_k);
        else if (m_exhaustFlags & kTrailGrowFast)
          size *= 1 - std::exp((L - life) * 2 * m_k);
        else if (m_exhaustFlags & kTrailGrowSlow)
          size *= 1 - std::exp((L - life) * 0.2f * m_k);
      }
    }
    if (!(size >= 0)) size = 0;
    ++i;
  }
}

void ExhaustObj::Emit(float dt) {
  const float quality = std::clamp(static_cast<float>(EffectsQuality()) / 3.0f, 0.0f, 1.0f);
  const float rate = m_intensity * m_numPerSec * quality;
  if (m_intensity == 0) m_accumulator = 0;
  if (m_degradationOverride) {
    m_accumulator += rate * dt;
  } else if (m_cameraDistance < kDegradationDistance) {
    // The rate falls off linearly: at distance 250 three quarters of it are left.
    m_accumulator += (1 - m_cameraDistance / kDegradationDistance) * rate * dt;
  } else {
    m_accumulator = 0;
  }
  // Nothing due, or a value that is no number.
  if (!(m_accumulator >= 1)) {
    // A NaN would survive every later addition and end emission for good.
    if (std::isnan(m_accumulator)) m_accumulator = 0;
    return;
  }
  // The fraction is carried over: 2.5 due spawns 2 and leaves 0.5 for the next frame.
  const float whole = std::floor(m_accumulator);
  m_accumulator -= whole;
  // What does not fit is dropped, not carried over.
  const double room = static_cast<double>(m_maxEntries - m_count);
  const int32_t n = static_cast<int32_t>(std::min(static_cast<double>(whole), room));
  if (n < 1) return;

  Matrix3 m;
  QuatToMatrix3(m, m_orient);
  const Float3 ev = Float3{m.m[2][0], m.m[2][1], m.m[2][2]} * (m_exhaustSpeed * m_intensity);
  // With no earlier frame to spread over, both differences below become zero.
  if (!m_lastSet) {
    m_lastPosition = m_pos;
    m_lastVelocity = m_ownerVelocity;
    m_lastSet = true;
  }
  const Float3 dP = m_pos - m_lastPosition;
  const Float3 dV = m_ownerVelocity - m_lastVelocity;
  const float L = m_lifespan;
  const bool grows = m_exhaustFlags & (kTrailGrow | kTrailGrowFast | kTrailGrowSlow);
  // The oldest first: spread back along the path of the frame.
  for (int32_t j = n - 1; j >= 0; --j) {
    // How far back in the frame the particle was born. For n = 4 it runs 0.75, 0.5, 0.25, 0, so
    // the last one starts at the emitter itself.
    const float t = static_cast<float>(j) / static_cast<float>(n);
    const float s = t * dt;
    const float u1 = static_cast<float>(FXRandom());
    const float u2 = static_cast<float>(FXRandom());
    const float u3 = static_cast<float>(FXRandom());
    const Float3 velocity = (m_ownerVelocity - t * dV) + m_deviation * Float3{0.5f - u1, 0.5f - u2, 0.5f - u3} + ev;
    // Where the emitter was then, plus the drift since; life is shortened by the same s.
    const Float3 position = (m_pos - t * dP) + s * velocity;
    const float life = L - s + m_startDelay;
    float alpha = m_alpha;
    // A lifespan of no length has nothing to fade over.
    if (L > 0) {
      if ((m_exhaustFlags & kTrailFadeIn) && life <= 0.1f * L)
        alpha = 1 - life * m_alpha / (0.1f * L);
      else if ((m_exhaustFlags & kTrailFadeOut) && life > 0.1f * L)
        alpha = (life - 0.1f * L) * m_alpha / (0.9f * L);
    }
    const int32_t i = m_count++;
    m_positions[3 * i] = position.x;
    m_positions[3 * i + 1] = position.y;
    m_positions[3 * i + 2] = position.z;
    m_velocities[3 * i] = velocity.x;
    m_velocities[3 * i + 1] = velocity.y;
    m_velocities[3 * i + 2] = velocity.z;
    m_life[i] = life;
    m_colours[4 * i + 3] = NoNaN(alpha);
    // Matches Age: a growing or still delayed particle starts at size 0, and so does one with s =
    // 0 and no delay, whose life equals L until the next Update.
    m_sizes[i] = !grows && life < L ? m_sizeFactor : 0.0f;
  }
}

void ExhaustObj::Update(float dt) {
  // Ageing comes first: it frees slots for Emit, and new particles, already advanced by their
  // share of the frame, are not advanced again.
  Age(dt);
  if (m_mode != 0) Emit(dt);
  m_prim.count = m_count;
  // Recorded in mode 0 too, so that a restarted emitter does not spread particles over the
  // distance travelled while it was off.
  m_lastPosition = m_pos;
  m_lastVelocity = m_ownerVelocity;
  m_lastSet = true;
}

void ExhaustObj::Render(GKGL* gl, int pass) {
  if (pass == 0 || EffectsQuality() == 0 || m_mode == -1) return;
  m_material->LoadTextures();
  gl->SetMaterial(m_material);
  m_prim.count = m_count;
  gl->DrawPrimitive(&m_prim, 1);
  if (g_supervisor) m_cameraDistance = std::sqrt(LengthSquared(g_supervisor->m_camerapos - m_pos));
}
