#pragma once
// Points of a picture shown over a window's client area. A presenter
// that shows a back buffer of one size in a client area of another (the
// window system resized the window) tells the window layer the picture's
// size (SetWindowPictureSize); the pointer positions the program's window
// gets, and the client points ClientToScreen and ScreenToClient take and
// give, are then points of that picture, so what the pointer is over is
// what the picture shows there. Window layer only, under its lock.
#include <cstdint>

#include "platform/window.h"

namespace plat::detail {

class PictureScale {
 public:
  // The picture's size; a side of 0 or less: the picture is the client area.
  // With keepShape the picture is placed at its own shape (PicturePlacement).
  void SetSize(int32_t width, int32_t height, bool keepShape = false);
  bool Scaled() const { return m_width > 0 && m_height > 0; }

  // A client point of a client area that size, as a point of the picture:
  // the picture point drawn at it.
  Point ToPicture(Point client, int32_t clientWidth, int32_t clientHeight) const;
  // A picture point as the first client point that shows it. Where the
  // picture is larger than the client area, several picture points share a
  // client point; the one turned last reads back as itself, so a cursor the
  // program puts at a picture point comes back at that point.
  Point ToClient(Point picture, int32_t clientWidth, int32_t clientHeight);

 private:
  int32_t m_width = 0, m_height = 0;
  bool m_keepShape = false;
  // The last point ToClient turned, with the client area's size then.
  bool m_remembered = false;
  Point m_client, m_picture;
  int32_t m_clientWidth = 0, m_clientHeight = 0;
};

}  // namespace plat::detail
