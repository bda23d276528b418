#pragma once
// A window that draws 3-D scene objects inside its own rectangle, between
// the 2-D widgets, with a camera, field of view, light and ambient colour of
// its own. The render core's camera, lights, ambient colour and viewport are
// borrowed for the drawing and given back afterwards. The objects are drawn
// directly (not posted); the view does not own them.
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/gkvector.h"
#include "gk/widgets/gkwnd.h"

class GKLight;
class GKMeshObject;

// The block WNDPROP_ADDITEM and WNDPROP_REMOVEITEM of a 3-D view point at.
struct ViewObjectBlock {
  GKMeshObject* object = nullptr;
  int32_t size = 0;  // of the pointer: only 8 is accepted
};

class GK3DView : public GKWnd {
 public:
  static constexpr float kFieldOfView = 60;
  static constexpr float kAmbient = 0.3f;
  // Driver options read while drawing.
  static constexpr int32_t kOptionSurround = 7;
  static constexpr int32_t kOptionStereo = 10;
  static constexpr int32_t kOptionEyeOffset = 13;
  static constexpr int32_t kOptionStereoDraw = 14;
  static constexpr int32_t kOptionInterface3D = 26;

  // Shown, no owner, no parent (the creator attaches it); on the render
  // core's update list while it lives.
  GK3DView();
  GK3DView(const GK3DView&) = delete;
  GK3DView& operator=(const GK3DView&) = delete;
  ~GK3DView() override;

  void AddObject(GKMeshObject* object);
  // Every entry of the object goes; the object lives on.
  void RemoveObject(GKMeshObject* object);
  const std::vector<GKMeshObject*>& Objects() const { return m_objects; }
  GKLight* Light() const { return m_light.get(); }

  // Maps a point of the view's scene to the window: out is (x, y, depth)
  // and the answer the scene's height at that depth; a point not in front
  // of the camera (or a view without area) maps to the window's centre and
  // answers 0.
  virtual float ProjectPoint(const Float3& point, Float3* out);

  // ---- Slots.
  void Update(float dt) override;
  // The objects (only when there are any), then the children.
  void Draw(GKGL* gl) override;
  void SetProperty(int32_t property, const void* value) override;

  Float3 eye{0, 0, 0};
  Float3 forward{0, 0, 1};
  Float3 up{0, 1, 0};

 protected:
  std::vector<GKMeshObject*> m_objects;

 private:
  // The render core's state the drawing borrows.
  struct SavedScene {
    float ambient[3] = {};
    GKLight* lights[2] = {};
    int32_t viewLightSlot = -1;
    int32_t doShadows = 0;
  };
  void BorrowScene(GKGL* gl, SavedScene& saved);
  void ReturnScene(GKGL* gl, const SavedScene& saved);
  void DrawObjects(GKGL* gl, bool keepMatrix);

  std::unique_ptr<GKLight> m_light;
};
