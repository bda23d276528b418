#pragma once
// The progress screen that long loaders tick at each of their checkpoints.
// Its answer tells the loader to go on (1) or to stop (0: the window is gone).

class ProgressTickerBase {
 public:
  ProgressTickerBase() = default;
  ProgressTickerBase(const ProgressTickerBase&) = delete;
  ProgressTickerBase& operator=(const ProgressTickerBase&) = delete;
  virtual ~ProgressTickerBase() = default;

  virtual int Tick(const char* file, int line) = 0;
  // The number of checkpoints expected; nothing in the base.
  virtual void SetTotal(int /*checkpoints*/) {}
};

// The current progress screen; null when no loading screen is up. Set and
// cleared by whoever shows one, on the thread that loads.
extern ProgressTickerBase* g_current_ticker;
