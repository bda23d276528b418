#pragma once
// A drifting field of particles around the camera (sector debris, fog
// blobs, storm debris).
//
// Stand-in until the particle fields are built: the field keeps what it was
// made with and one record per particle whose colour owners set; nothing is
// drawn. The effects work replaces this header in place.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class ParticleFieldObject {
 public:
  void SetColor(const Float4& rgba) { m_color = rgba; }
  Float4 m_color{1, 1, 1, 1};
};

class ParticleField : public GKObject {
 public:
  static constexpr int32_t kMaxParticles = 65536;

  // count is clamped to 0..kMaxParticles; flag is the field's own option
  // (a "Debris" element whose variable is -1).
  ParticleField(const char* name, int32_t count, const Float3& extent, float size, bool grid, bool flag)
      : m_name(name ? name : ""), m_extent(extent), m_size(size), m_grid(grid), m_flag(flag) {
    m_particles.resize(static_cast<size_t>(std::clamp(count, 0, kMaxParticles)));
  }

  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  bool IsPosted() const { return m_post != -1; }

  std::string m_name;
  Float3 m_extent;
  float m_size;
  bool m_grid;
  bool m_flag;
  std::vector<ParticleFieldObject> m_particles;
};
