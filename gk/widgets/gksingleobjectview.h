#pragma once
// A 3-D view that shows one mesh object of its own: it turns by itself
// about a slightly tilted upright axis and can be rotated with the mouse on
// a virtual trackball. The toolkit's model view control sits on it.
#include <cstdint>

#include "gk/gkquat.h"
#include "gk/widgets/gk3dview.h"

class GKSingleObjectView : public GK3DView {
 public:
  // Turning modes (WNDPROP_STYLE).
  static constexpr int32_t kModeZoomIn = 0;  // turns, zooming in while the angle is below 0.5
  static constexpr int32_t kModeTurn = 2;    // turns; any other mode stays still
  static constexpr float kTilt = 0.15f;      // radians the turning axis leans
  static constexpr float kParkedX = 999;     // where a hidden view keeps its object
  static constexpr int32_t kPropertyTurningSpeed = 66;

  GKSingleObjectView();
  // Deletes its object.
  ~GKSingleObjectView() override;

  // Shows the named mesh of the file in place of the former object (which
  // is deleted); without such a mesh nothing is shown.
  void LoadObject(const char* meshName, const char* fileName);
  GKMeshObject* Object() const { return m_object; }

  // ---- Slots.
  void Update(float dt) override;
  void SetProperty(int32_t property, const void* value) override;
  int32_t GetProperty(int32_t property, void* out) override;
  // The point is in the object's own coordinates.
  float ProjectPoint(const Float3& point, Float3* out) override;
  int HandleMouseMove(float px, float py, int32_t mods) override;
  int HandleMouseButton(int32_t code, float px, float py, int32_t mods) override;

  float angle = 1.57079632679f;
  int32_t mode = kModeZoomIn;
  float colour[4] = {1, 1, 1, 1};
  float turningSpeed = 0.5f;  // radians of angle per second
  Quat orientation;           // the object's, as the view keeps it
  uint8_t held = 0;

 private:
  // The trackball point under the pointer; false for a view without area.
  bool ArcballAt(float px, float py, Float3& out) const;
  void ReplaceObject(GKMeshObject* object);

  GKMeshObject* m_object = nullptr;
  int32_t m_lastButton = 0;
  Float3 m_pressPoint;
  Float3 m_currentPoint;
  Quat m_pressOrientation;
};
