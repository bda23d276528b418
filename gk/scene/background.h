#pragma once
// Stand-in for the sector background: none is made yet outside tests; the
// camera's calls are recorded. The scene subsystem replaces this header.
#include "gk/gkvector.h"
#include "gk/standins.h"

class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  virtual ~Background() = default;
  void Hide() {}
  // Reacts to changed detail settings.
  void ApplyDetailSettings() { NoteStandInCall("Background::ApplyDetailSettings"); }
  // The camera centres the background on the eye every frame.
  void SetCenter(const Float3& centre) { m_center = centre; }

  Float3 m_center;
};

// The current sector background; null when none.
inline Background* g_background = nullptr;
