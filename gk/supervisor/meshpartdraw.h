#pragma once
// What the mesh-part drawing keeps between draws: the instance batch that
// merges consecutive draws of one primitive, the pass kinds the scene passes
// announce through GKGL option 25, and the sensor outline's line buffer.
#include <atomic>
#include <cstdint>
#include <vector>

#include "gk/gkvector.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKGL;
struct MeshPart;

// The largest instancing batch since the benchmark last reset it to 1:
// every batched draw raises it (shadow workers too, so it is atomic), and
// the benchmark prints it with each scene.
inline std::atomic<uint32_t> g_max_used_instances{1};

// GKGL option 25 while a scene pass draws.
enum RenderPassKind : int32_t {
  kPassNormal = 0,
  kPassGlow = 1,
  kPassOutline = 2,
  kPassReserved = 3,
  kPassShadowMap = 4,
  kPassFogDepth = 5,
};

inline constexpr int32_t kOptionShaderSupport = 4;
inline constexpr int32_t kOptionPassKind = 25;
// GKGL::DriverCommand codes: register a walk's batch (null clears it), and
// ask for the registered one.
inline constexpr int32_t kCommandSetInstanceBatch = 10;
inline constexpr int32_t kCommandGetInstanceBatch = 11;

struct InstanceBatch {
  GKPrimitive* primitive = nullptr;  // the batch key
  MeshPart* part = nullptr;          // whose buffers draw the batch
  uint32_t count = 0;                // pending instances; 0: empty

  // Appends one instance; draws the batch once it holds limit instances.
  static void Add(MeshPart* base, GKPrimitive* primitive, uint32_t limit, GKGL* gl, InstanceBatch* batch);
  // Draws the pending instances (raising the largest-batch statistic) and
  // empties the batch; nothing when it is empty.
  void Flush(GKGL* gl);
  void Clear() { *this = InstanceBatch{}; }
};

// An object is drawn only when its fog state fits the camera's: state 0
// only while the camera is outside fog, 2 only while it is inside, 1 always.
inline bool FogStateAllows(int32_t objectState, int32_t cameraState) {
  return (objectState < 2 || cameraState > 1) && (objectState != 0 || cameraState < 2);
}

// The sensor outline's render-core-wide buffers, reused from frame to frame.
struct OutlineBuffers {
  static constexpr int32_t kLineVertices = 8192;

  OutlineBuffers();
  OutlineBuffers(const OutlineBuffers&) = delete;
  OutlineBuffers& operator=(const OutlineBuffers&) = delete;

  // Grows the scratch arrays (in steps of 1024 entries) to hold n entries.
  void Reserve(size_t n);

  std::vector<Float3> positions;  // world space, per vertex
  std::vector<float> weights;
  std::vector<float> linePositions;  // three floats per line vertex
  std::vector<float> lineColours;    // four floats per line vertex
  GKPrimitive lines;                 // line list over the two arrays
  SuperMaterial material;
  float sweepPhase = 0;  // radians
  float start = 0;       // C: the weights rise from here...
  float middle = 1;      // B: ...to 1 here...
  float range = 2;       // R: ...and fall to 0 here
};
