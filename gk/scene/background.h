#pragma once
// Stand-in for the sector background: none is ever made yet. The scene
// subsystem replaces this header.

class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  virtual ~Background() = default;
  void Hide() {}
};

// The current sector background; null when none.
inline Background* g_background = nullptr;
