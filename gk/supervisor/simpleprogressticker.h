#pragma once
// The small loading screen shown while the textures are loaded again after a
// device reset or a driver change: the splash picture, "Loading textures...",
// a driver warning, the progress and the graphics driver's name. Only every
// tenth tick draws a frame. While it lives the input callbacks are off the
// driver.
#include <cstdint>
#include <string>

#include "gk/progressticker.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkicon.h"

// The splash picture of the loading screens: the eighth name of the effects
// list "IntroLoaderTextures"; empty when there is none.
std::string IntroLoaderTextureName();

class SimpleProgressTicker : public ProgressTickerBase {
 public:
  // Ticks expected; a total of 0 or less shows a cycling "*" rather than a
  // percentage.
  explicit SimpleProgressTicker(int32_t expectedTotal);
  ~SimpleProgressTicker() override;

  // 1 to go on, 0 when the window is gone (the loaders stop).
  int Tick(const char* file, int line) override;

  const CTextDraw& DriverNameText() const { return m_driverName; }
  const CTextDraw& LoadingText() const { return m_loading; }
  const CTextDraw& WarningText() const { return m_warning; }
  const CTextDraw& ProgressText() const { return m_progress; }
  const GKIcon& Background() const { return m_background; }
  int32_t TickCount() const { return m_ticks; }

 private:
  void UpdateProgressText();

  std::string m_backgroundName;
  int32_t m_phase = 0;
  int32_t m_subTicks = 0;
  int32_t m_ticks = 0;
  int32_t m_expectedTotal = 0;
  CTextDraw m_driverName;
  CTextDraw m_loading;
  CTextDraw m_warning;
  CTextDraw m_progress;
  GKIcon m_background;
};
