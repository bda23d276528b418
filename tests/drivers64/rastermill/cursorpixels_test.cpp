// The software cursor on the plug-in: its image drawn at the pointer less
// the hot spot on a 1920 x 1080 window, read back from the frame.
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gmouse.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

using Rgb = std::array<int, 3>;

// An uncompressed 32-bit TGA of one colour, rows from the top.
void WriteSolidTga(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;  // true colour
  f[12] = static_cast<uint8_t>(size), f[13] = static_cast<uint8_t>(size >> 8);
  f[14] = static_cast<uint8_t>(size), f[15] = static_cast<uint8_t>(size >> 8);
  f[16] = 32;
  f[17] = 0x28;  // eight alpha bits, top-left origin
  for (int i = 0; i < size * size; ++i) f.insert(f.end(), {b, g, r, 255});
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(f.data(), 1, f.size(), out), f.size());
  std::fclose(out);
}

class CursorPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    ASSERT_EQ(m_d->m_width, 1920);
    MakeSupervisor();
    WriteSolidTga("red.tga", 32, 255, 0, 0);
  }
  void TearDown() override {
    m_cursor.reset();
    SupervisorPixelTest::TearDown();
  }

  Rgb At(const uint8_t* pixels, int32_t pitch, int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
    return {p[2], p[1], p[0]};
  }

  std::unique_ptr<GMouse> m_cursor;
};

TEST_F(CursorPixelsTest, ARedCursorCoversItsQuadOnly) {
  static const char* const kNames[] = {"red.tga", nullptr};
  static const float kHotSpots[] = {0.5f, 0.5f};
  m_cursor = std::make_unique<GMouse>(kNames, kHotSpots);
  ASSERT_EQ(m_cursor->ImageWidth(), 32);
  m_cursor->SetCursorPosition(100, 100);
  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  m_cursor->Draw(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  // The quad is (84, 84)-(116, 116).
  for (const auto& [x, y] : {std::pair{100, 100}, {85, 85}, {115, 115}})
    EXPECT_EQ(At(pixels, pitch, x, y), (Rgb{255, 0, 0})) << x << "," << y;
  for (const auto& [x, y] : {std::pair{80, 80}, {83, 100}, {100, 117}, {120, 120}})
    EXPECT_EQ(At(pixels, pitch, x, y), (Rgb{0, 0, 0})) << x << "," << y;
  m_d->UnlockFrame();
}

}  // namespace
}  // namespace rmtest
