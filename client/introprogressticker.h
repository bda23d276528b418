#pragma once
// Stand-in for the start-up progress screens: they count their checkpoints,
// draw nothing and never ask a loader to stop. The progress tickers replace
// this header and introprogressticker.cpp in place.
#include "gk/progressticker.h"

class IntroProgressTicker : public ProgressTickerBase {
 public:
  explicit IntroProgressTicker(int checkpoints) : m_total(checkpoints) {}
  int Tick(const char* file, int line) override;
  void SetTotal(int checkpoints) override { m_total = checkpoints; }

  int m_total;
  int m_count = 0;
};

// The first part, made on the first thread while the window opens and the
// shaders load.
class IntroPart1ProgressTickerRT : public IntroProgressTicker {
 public:
  explicit IntroPart1ProgressTickerRT(int checkpoints) : IntroProgressTicker(checkpoints) {}
};

// The second part, made on the game thread for the session's loading.
class IntroPart2ProgressTickerGT : public IntroProgressTicker {
 public:
  explicit IntroPart2ProgressTickerGT(int checkpoints) : IntroProgressTicker(checkpoints) {}
};

// A plain loading screen, for demo playback.
class LoadingProgressTicker : public IntroProgressTicker {
 public:
  explicit LoadingProgressTicker(int checkpoints) : IntroProgressTicker(checkpoints) {}
};
