// A plain 2-D line on the plug-in: from (10.2, 20.7) to (30.9, 20.7) it is
// drawn between the pixel centres (10.5, 20.5) and (30.5, 20.5), lighting
// row 20 over columns 10 to 29 and nothing of the rows beside it.
#include <array>

#include "gk/widgets/gk2dline.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

class LinePixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    MakeSupervisor();
  }
};

TEST_F(LinePixelsTest, APlainLineLightsOneRowBetweenPixelCentres) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.SetSize(1920, 1080);
  GK2DLine line(false, nullptr, &parent);
  line.SetPosition(10.2f, 20.7f);
  line.SetSize(30.9f - 10.2f, 0);
  const float white[4] = {1, 1, 1, 1};
  std::copy(white, white + 4, line.colour);

  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  line.Draw(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  const auto lit = [&](int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
    return p[0] > 128 && p[1] > 128 && p[2] > 128;
  };
  for (int x = 5; x < 36; ++x) {
    EXPECT_EQ(lit(x, 20), x >= 10 && x <= 29) << "column " << x;
    EXPECT_FALSE(lit(x, 19)) << "column " << x;
    EXPECT_FALSE(lit(x, 21)) << "column " << x;
  }
  m_d->UnlockFrame();
}

}  // namespace
}  // namespace rmtest
