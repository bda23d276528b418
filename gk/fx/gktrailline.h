#pragma once
// The trail a trail emitter leaves behind a moving object: a point is added
// at a fixed rate, every point ages, width and transparency follow the age,
// and the oldest points drop off. Trails outlive their emitter: they stay in
// the registry and keep fading until their last point is gone, then delete
// themselves.
#include <map>
#include <vector>

#include "gk/fx/gktexturedline.h"

class FXMaterial;
class FXTrailEmitter;

class GKTrailLine : public GKTexturedLine {
 public:
  // One point in use; capacity is at least 2. The material is aged to 0 and
  // its render material becomes the strip's.
  GKTrailLine(FXMaterial* material, unsigned capacity, float startWidth, float peakWidth, float finalWidth,
              float peakTime, float finalTime);
  ~GKTrailLine() override = default;

  // A new trail of the same parameters and material, with one point.
  GKObject* Clone() override;
  void Move(float /*dt*/) override {}
  // Ages the points; the first one past the cut-off age and all behind it
  // fall off. With none left the trail leaves the registry, unposts and
  // deletes itself: the caller must not touch it after an Update.
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  // Leaves the registry, then unposts.
  void Unpost(int list) override;

  // Moves every point and age one slot toward the tail (the last falls off
  // when full) and makes p the head, of age 0.
  void AddPoint(const Float3* p);
  // The points in use; texture coordinates follow.
  void SetPointCount(uint32_t count);
  // Width at an age: start to peak before PeakTime, then peak to final.
  float WidthAt(float age) const;

  // Unposts (and so unregisters) and deletes every registered trail.
  static void DestroyAll();

  float m_finalTime;
  float m_cutOffAge;
  std::vector<float> m_ages;  // index 0 is the head
  float m_startWidth, m_peakWidth, m_finalWidth;
  float m_peakTime;
  float m_totalAge = 0;
  FXMaterial* m_fxMaterial;       // the emitter's, shared
  std::vector<float> m_colours;  // 2 × capacity RGBA
};

// Every live trail and the emitter that made it (null once it is gone).
class TrailLineRegistry {
 public:
  TrailLineRegistry() = default;
  TrailLineRegistry(const TrailLineRegistry&) = delete;
  TrailLineRegistry& operator=(const TrailLineRegistry&) = delete;

  std::map<GKTrailLine*, FXTrailEmitter*> m_lines;
};

// The registry while the global engine objects live; null otherwise.
inline TrailLineRegistry* g_trail_line_registry = nullptr;
