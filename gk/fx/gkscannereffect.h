#pragma once
// The scan sweep: a green fan in front of a ship (a translucent arc sector,
// its two edge lines and a sweep line that crosses the arc once a second)
// that nods up and down; after one second of nodding it takes itself out of
// its parent and off its post list. Ships attach it to their mesh object,
// post it on the scene list and restart it; to stop it they detach and
// unpost it.
#include <vector>

#include "gk/scene/gk3dobject.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKScannerEffect : public GK3DObject {
 public:
  // Builds the geometry. Ships use radius 300, arc 80 and nod 20 (degrees).
  GKScannerEffect(float radius, float arc, float nod);
  GKScannerEffect(const GKScannerEffect&) = delete;
  GKScannerEffect& operator=(const GKScannerEffect&) = delete;
  ~GKScannerEffect() override;

  // A new scanner of the same settings.
  GKObject* Clone() override;
  void Update(float dt) override;
  // The fan and the lines, in the normal scene's translucent pass, turned by
  // the nod.
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL* /*gl*/) override {}
  // Without a parent it also goes on (or off) the update list; both restart
  // the sweep.
  void Post(int list) override;
  void Unpost(int list) override;

  // The sweep starts over.
  void Restart() {
    m_sweepPhase = 0;
    m_nodPhase = 0;
  }

  // Vertex i of the fan, i of 0 to 15.
  Float3 FanVertex(int i) const;
  Float3 LineVertex(int i) const;

  SuperMaterial m_fanMaterial;
  SuperMaterial m_lineMaterial;
  GKPrimitive m_fan;    // triangle fan: the centre, then the arc there and back
  GKPrimitive m_lines;  // line list: two edges and the sweep
  float m_sweepPhase = 0;  // seconds, [0, 1)
  float m_nodPhase = 0;    // seconds, [0, 1)
  float m_arc;             // degrees
  float m_nod;             // degrees
  float m_sweepRadius;     // the fan's reach

 private:
  std::vector<float> m_fanPositions;
  std::vector<float> m_fanTexCoords;
  std::vector<float> m_linePositions;
};
