#pragma once
// Stand-in for the window toolkit's software cursor: it keeps its images'
// names and the selected image and draws nothing. The window toolkit
// replaces this header.
#include "gk/standins.h"

class GMouse {
 public:
  // A null-terminated list of image names and one hot spot (two fractions of
  // the image size) per image; the first image is selected.
  GMouse(const char* const* imageNames, const float* hotSpots) : m_names(imageNames), m_hotSpots(hotSpots) {
    NoteStandInCall("GMouse::GMouse");
  }
  GMouse(const GMouse&) = delete;
  GMouse& operator=(const GMouse&) = delete;
  virtual ~GMouse() { NoteStandInCall("GMouse::~GMouse"); }

  void SelectCursor(int index) { m_current = index; }
  int Current() const { return m_current; }
  const char* const* ImageNames() const { return m_names; }

 private:
  const char* const* m_names;
  [[maybe_unused]] const float* m_hotSpots;
  int m_current = 0;
};

// The one software cursor while the session lives; null otherwise.
inline GMouse* g_mouse_cursor = nullptr;
