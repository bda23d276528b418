#pragma once
// Stand-in for the native layer's drag and drop: no drag ever starts. The
// toolkit's native layer replaces this header.
#include <cstdint>
#include <cstdio>

#include "gk/standins.h"

// Set while a toolkit drag is in progress.
inline bool koDragInProgress = false;

namespace kodrag_standin {
inline void Note(const char* name, float x, float y, int32_t flags) {
  char text[96];
  std::snprintf(text, sizeof text, "%s(%g, %g, %#x)", name, x, y, static_cast<unsigned>(flags));
  NoteStandInCall(text);
}
}  // namespace kodrag_standin

// A pointer button or a change of the held modifiers for the running drag.
inline void koDragButton(float x, float y, int32_t flags) { kodrag_standin::Note("koDragButton", x, y, flags); }
// A pointer motion for the running drag.
inline void koDragMotion(float x, float y, int32_t flags) { kodrag_standin::Note("koDragMotion", x, y, flags); }
