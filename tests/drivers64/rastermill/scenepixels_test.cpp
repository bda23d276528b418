// The scene passes drawn by the plug-in: the depth cleared after the
// backgrounds, the overlay over the scene, and batched flare sprites.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/allflares.h"
#include "gk/supervisor/supervisor.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/squaremesh.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/drivers64/rastermill/texturefixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

// An object that draws through a function in its opaque pass and as an
// overlay.
class DrawnObject : public GKObject {
 public:
  explicit DrawnObject(std::function<void(GKGL*)> draw) : m_draw(std::move(draw)) {}
  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  void Render(GKGL* gl, int pass) override {
    if (pass == 0) m_draw(gl);
  }
  void Draw(GKGL* gl) override { m_draw(gl); }

 private:
  std::function<void(GKGL*)> m_draw;
};

class ScenePixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    MakeSupervisor();
    m_supervisor->m_fogVolumesEnabled = 0;
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetNearPlane(m_supervisor->NearDistance());
    m_d->SetFarPlane(m_supervisor->FarDistance());
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }
  void TearDown() override {
    m_objects.clear();
    SupervisorPixelTest::TearDown();
  }

  DrawnObject* Post(int list, std::function<void(GKGL*)> draw) {
    m_objects.push_back(std::make_unique<DrawnObject>(std::move(draw)));
    m_objects.back()->Post(list);
    return m_objects.back().get();
  }
  // Red, green, blue of a back-buffer pixel at fractions of the frame.
  std::array<int, 3> Pixel(float fx, float fy) {
    std::vector<uint8_t> frame;
    UINT width = 0, height = 0;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, width, height), S_OK);
    const auto x = static_cast<size_t>(fx * static_cast<float>(width));
    const auto y = static_cast<size_t>(fy * static_cast<float>(height));
    const uint8_t* p = &frame[(y * width + x) * 4];
    return {p[2], p[1], p[0]};
  }
  static SuperMaterial White(uint32_t flags = 0) {
    SuperMaterial m;
    for (float& c : m.diffuse) c = 1.0f;
    m.flags = flags;
    return m;
  }

  std::vector<std::unique_ptr<DrawnObject>> m_objects;
};

constexpr uint8_t kRed[4] = {255, 0, 0, 255};
constexpr uint8_t kGreen[4] = {0, 255, 0, 255};
constexpr uint8_t kBlue[4] = {0, 0, 255, 255};

TEST_F(ScenePixelsTest, TheSceneHidesANearerBackgroundAndTheOverlayCoversBoth) {
  SuperMaterial plain = White();
  SuperMaterial overlay = White(kMaterialNoDepthTest);
  // The background is nearer than the scene: only the cleared depth lets
  // the scene over it.
  Post(3, [&](GKGL* gl) { DrawSquare(gl, 5, 2, kGreen, &plain); });
  Post(0, [&](GKGL* gl) { DrawSquare(gl, 10, 2, kRed, &plain); });
  m_supervisor->DrawScene(m_d);
  EXPECT_EQ(Pixel(0.5f, 0.5f), (std::array<int, 3>{255, 0, 0}));

  // The overlay draws last, here small and far behind both.
  Post(2, [&](GKGL* gl) { DrawSquare(gl, 50, 1, kBlue, &overlay); });
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  m_supervisor->DrawScene(m_d);
  EXPECT_EQ(Pixel(0.5f, 0.5f), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(ScenePixelsTest, FlaresOfOneTexturedMaterialShowAtTheirCentres) {
  // A white texture, point-sampled.
  GImage image;
  FillImage(image, GIMAGE_8888, 2, 1, 1, {255, 255, 255, 255});
  GKGLTexture* texture = m_d->CreateTexture(&image, 4u << 26);
  ASSERT_NE(texture, nullptr) << m_log.Text();
  SuperTexture base;
  base.handle = texture;
  SuperMaterial textured = White();
  textured.textures[kTextureBase] = &base;
  const float yellow[4] = {1, 1, 0, 1};
  // Two flares left and right of the line of sight, one group.
  Post(0, [&](GKGL* gl) {
    for (float x : {-2.0f, 2.0f}) m_supervisor->Flares()->AddFlare(gl, &textured, Float3{x, 0, 10}, 1, yellow, 0);
  });
  const int32_t draws = m_d->GetDrawCount();
  m_supervisor->DrawScene(m_d);
  EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
  // The supervisor's frame aspect (9:16) and 60-degree view: x / z over
  // tan 30 / 0.5625 from the middle.
  const float offset = 0.2f / (0.57735027f / 0.5625f) * 0.5f;
  for (float fx : {0.5f - offset, 0.5f + offset}) EXPECT_EQ(Pixel(fx, 0.5f), (std::array<int, 3>{255, 255, 0})) << fx;
  EXPECT_EQ(Pixel(0.5f, 0.5f), (std::array<int, 3>{0, 0, 0}));
  textured.textures[kTextureBase] = nullptr;
  m_d->FreeTexture(texture);
}

// A mesh of one square of half-size 10 facing the camera, both windings, in
// one self-lit colour; its radius (1) is what the level of detail reads.
GKMesh* SquareMesh(Supervisor& supervisor, float r, float g, float b) {
  SuperMaterial* material = supervisor.GetMaterial(nullptr);
  material->diffuse[0] = r, material->diffuse[1] = g, material->diffuse[2] = b, material->diffuse[3] = 1;
  material->selfIllumination = 1;
  return FacingSquareMesh(10, 1, material);
}

TEST_F(ScenePixelsTest, AMeshShowsItsNearLevelCloseAndItsFarLevelFarAway) {
  m_supervisor->SetCameraView(0, nullptr, nullptr, nullptr);
  GKMesh* red = SquareMesh(*m_supervisor, 1, 0, 0);
  GKMesh* blue = SquareMesh(*m_supervisor, 0, 0, 1);
  // Red for every view, blue from a size ratio of 0.02 down.
  // The object takes the meshes' references.
  auto object = std::make_unique<GKMeshObject>(red, nullptr, blue);
  object->m_foglevel = 1;
  object->Post(0);
  struct Case {
    float distance;
    std::array<int, 3> centre;
  };
  for (const Case& c : {Case{5, {255, 0, 0}}, Case{200, {0, 0, 255}}, Case{5, {255, 0, 0}}}) {
    SCOPED_TRACE(c.distance);
    object->m_pos = Float3{0, 0, c.distance};
    m_supervisor->MoveObjects(0.016f);
    m_supervisor->UpdateObjects(0.016f);
    m_supervisor->UpdateLODs(0.016f);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_supervisor->DrawScene(m_d);
    EXPECT_EQ(Pixel(0.5f, 0.5f), c.centre);
  }
  object->Unpost(0);
}

}  // namespace
}  // namespace rmtest
