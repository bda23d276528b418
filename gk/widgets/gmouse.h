#pragma once
// Stand-in for the window toolkit's software cursor: it keeps its images'
// names, the selected image, its shown flag and position, and draws nothing. The window toolkit
// replaces this header.
#include "gk/standins.h"

class GKGL;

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
  void Show(bool shown) { m_shown = shown; }
  bool IsShown() const { return m_shown; }
  void MoveTo(float x, float y) {
    m_x = x;
    m_y = y;
  }
  float X() const { return m_x; }
  float Y() const { return m_y; }
  const char* const* ImageNames() const { return m_names; }
  // Draws the selected image at the cursor's place while it is shown.
  void Draw(GKGL* /*gl*/) { NoteStandInCall("GMouse::Draw"); }

 private:
  const char* const* m_names;
  [[maybe_unused]] const float* m_hotSpots;
  int m_current = 0;
  bool m_shown = true;
  float m_x = 0, m_y = 0;
};

// The one software cursor while the session lives; null otherwise.
inline GMouse* g_mouse_cursor = nullptr;
