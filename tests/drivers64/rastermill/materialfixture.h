#pragma once
// A driver with a mode set for the buffer, material and draw-path tests,
// and the records those tests draw with.
#include <cstring>
#include <vector>

#include "drivers64/rastermill/inputelements.h"
#include "include/gkeffect.h"
#include "include/supermaterial.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {

// A host program whose driver effect the test chooses.
class FakeProgram : public GKEffect {
 public:
  explicit FakeProgram(GKGLEffect* effect) { m_driverEffect = effect; }
  void LookupParameters(GKGL*) override {}
  void Release(GKGL*) override { m_driverEffect = nullptr; }
};

// A vertex of format 0x42: position and colour bytes.
struct ColourVertex {
  float x, y, z;
  uint8_t rgba[4];
};

// A primitive on the stack: the type and counts, indices when given.
struct TestPrimitive {
  GKPrimitive p;
  std::vector<uint16_t> indices;

  TestPrimitive(int32_t type, int32_t count, std::vector<uint16_t> list = {}) : indices(std::move(list)) {
    p.type = type;
    p.count = count;
    if ((type & 0xFF) == kPrimIndexedTriangleList || (type & 0xFF) == kPrimIndexedTriangleStrip) {
      p.indexCount = static_cast<int32_t>(indices.size());
      p.indices = indices.data();
    }
  }
  ~TestPrimitive() { p.indices = nullptr; }
  GKPrimitive* operator->() { return &p; }
  GKPrimitive* get() { return &p; }
};

class MaterialTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
  }

  // A vertex buffer of the format filled with the bytes.
  GKGLVB* Buffer(uint32_t format, uint32_t stride, const void* bytes, size_t size) {
    const auto count = static_cast<int32_t>(size / stride);
    GKGLVB* vb = m_d->CreateVB(count, static_cast<int32_t>(stride), static_cast<int32_t>(format), 0);
    EXPECT_NE(vb, nullptr) << m_log.Text();
    if (!vb) return nullptr;
    void* out = nullptr;
    EXPECT_EQ(vb->Lock(0, static_cast<uint32_t>(size), &out, 0), 1);
    if (out) std::memcpy(out, bytes, size);
    vb->Unlock();
    return vb;
  }

  // A square of half-size s across the view at depth z, in one colour,
  // both windings.
  void DrawSquare(GKGL* gl, float z, float s, const uint8_t (&rgba)[4], SuperMaterial* material) {
    const Float3 corners[4] = {{-s, -s, z}, {-s, s, z}, {s, -s, z}, {s, s, z}};
    for (bool reversed : {false, true}) {
      ColourVertex strip[4];
      for (int i = 0; i < 4; ++i) {
        const Float3& c = corners[reversed ? 3 - i : i];
        strip[i] = {c.x, c.y, c.z, {rgba[0], rgba[1], rgba[2], rgba[3]}};
      }
      GKGLVB* vb = Buffer(0x42, sizeof strip[0], strip, sizeof strip);
      ASSERT_NE(vb, nullptr);
      TestPrimitive prim(kPrimTriangleStrip, 4);
      gl->SetMaterial(material);
      gl->DrawVB(vb, nullptr, prim.get(), 1);
      m_d->FreeVB(vb);
    }
  }

  rastermill::CDirectX* m_d = nullptr;
};

}  // namespace rmtest
