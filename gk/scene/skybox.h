#pragma once
// A textured cube drawn around the camera at a fixed half size, so that it
// never moves relative to the viewer: background sky boxes, the storm sky,
// the cube showing the baked background faces and the menu views' skies.
#include <cstdint>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class FXInfoList;
struct GImage;
class GKMesh;
struct GKPrimitive;
struct SuperTexture;

// The six render targets the background bakes its distant elements into,
// face 0 to 5 in sky-box face order, and the size in pixels they were made
// with. They outlive a background; the background fills and replaces them.
struct CubeTargets {
  SuperTexture* face[6] = {};
  int32_t size = 0;
};
inline CubeTargets g_cubetargets;

// The colour image with the grey of the alpha image's texel as each texel's
// alpha byte (the mean of the first three bytes of a four-byte texel, the
// luminance byte of a grey one); a grey colour image gives its grey in blue,
// green and red. False (out untouched) for images of different sizes or a
// layout that holds no grey.
bool CombineSkyImages(const GImage& colour, const GImage& alpha, GImage& out);

// Faces: 0 top (+Y), 1 bottom (-Y), 2 +Z, 3 +X, 4 -Z, 5 -X.
class SkyBox : public GKObject {
 public:
  // texturelist may be null or empty; blend 0 opaque, 1 alpha, 2 additive,
  // 3 premultiplied; size is the half size.
  SkyBox(const char* texturelist, int blend, float size);
  SkyBox(const SkyBox&) = delete;
  SkyBox& operator=(const SkyBox&) = delete;
  ~SkyBox() override;

  GKObject* Clone() override { return nullptr; }
  // Reloads textures a device reset or FreeTextures took.
  void Update(float dt) override;
  void Render(GKGL* gl, int pass) override;
  void Draw(GKGL* gl) override;
  // -2 posts on the front of the overlay list, anything else on the
  // background list.
  void Post(int list) override;
  void Unpost(int list) override;

  void SetSize(float s);
  void SetColor(const Float4& rgba);
  // Switches to another texture list; the same name changes nothing, null
  // frees the textures and forgets the name.
  void SetTexture(const char* texturelist);
  // Nothing for a null list or one of fewer than 6 rows.
  void LoadTextures(FXInfoList* list);
  // Frees the faces' driver textures; the records stay for Update to reload.
  void FreeTextures();
  // Shows the baked cube targets on the faces.
  void UseCubeTargets();

  // Material flags for a blend mode.
  static uint32_t BlendFlags(int blend);

  GKMesh* m_boxmesh = nullptr;  // owns the faces and their materials
  GKPrimitive* m_faces[6] = {};
  float m_size = 0;
  char* m_texturelist = nullptr;
  int m_blend = 0;
  Quat m_orientation;

 private:
  void SetFaceTexture(int face, SuperTexture* texture);
};
