/*
 * Converts points between a window's client area and a picture shown in it at another size.
 * PicturePlacement finds the rectangle the picture fills, and both conversions scale relative to
 * it, rounding down towards the picture and up towards the client area. ToClient also records its
 * last pair for ToPicture.
 */
#include "platform/windowpicture.h"

#include <algorithm>
#include <limits>

#include "platform/windowregistry.h"

namespace plat {
namespace detail {

namespace {

int32_t Clamped(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// a * b / c rounded down and up (c > 0), for points left of or above the
// client area as well.
int32_t ScaledDown(int32_t a, int32_t b, int32_t c) {
  const int64_t n = int64_t{a} * b;
  // Integer division truncates towards zero, so negatives are negated and rounded up: -7 / 4 gives
  // -2, not -1.
  return Clamped(n >= 0 ? n / c : -((-n + c - 1) / c));
}
int32_t ScaledUp(int32_t a, int32_t b, int32_t c) {
  const int64_t n = int64_t{a} * b;
  return Clamped(n >= 0 ? (n + c - 1) / c : -(-n / c));
}

}  // namespace

void PictureScale::SetSize(int32_t width, int32_t height, bool keepShape) {
  m_width = width > 0 && height > 0 ? width : 0;
  m_height = width > 0 && height > 0 ? height : 0;
  m_keepShape = keepShape;
  // The recorded pair belongs to the old scale.
  m_remembered = false;
}

Point PictureScale::ToPicture(Point client, int32_t clientWidth, int32_t clientHeight) const {
  if (!Scaled() || clientWidth <= 0 || clientHeight <= 0) return client;
  // Scaling alone can lose the point: with a picture 800 wide in a client area 400 wide, picture x
  // 5 goes to client x 3, which would scale back to 6.
  if (m_remembered && client == m_client && clientWidth == m_clientWidth && clientHeight == m_clientHeight)
    return m_picture;
  const Rect place = PicturePlacement(m_width, m_height, clientWidth, clientHeight, m_keepShape);
  if (place.Width() <= 0 || place.Height() <= 0) return client;
  return Point{ScaledDown(client.x - place.left, m_width, place.Width()),
               ScaledDown(client.y - place.top, m_height, place.Height())};
}

Point PictureScale::ToClient(Point picture, int32_t clientWidth, int32_t clientHeight) {
  if (!Scaled() || clientWidth <= 0 || clientHeight <= 0) return picture;
  const Rect place = PicturePlacement(m_width, m_height, clientWidth, clientHeight, m_keepShape);
  if (place.Width() <= 0 || place.Height() <= 0) return picture;
  const Point client{place.left + ScaledUp(picture.x, place.Width(), m_width),
                     place.top + ScaledUp(picture.y, place.Height(), m_height)};
  m_remembered = true;
  m_client = client;
  m_picture = picture;
  m_clientWidth = clientWidth;
  m_clientHeight = clientHeight;
  return client;
}

}  // namespace detail

Rect PicturePlacement(int32_t pictureWidth, int32_t pictureHeight, int32_t clientWidth, int32_t clientHeight,
                      bool keepShape) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return Rect{};
  if (!keepShape) return Rect{0, 0, clientWidth, clientHeight};
  // The side that fills the client area, the other in proportion, rounded.
  const int64_t wide = int64_t{pictureWidth} * clientHeight, tall = int64_t{pictureHeight} * clientWidth;
  int64_t width = clientWidth, height = clientHeight;
  // Compares the two shapes without dividing. A 1920 by 1080 picture in 1000 by 1000 is the wider,
  // so it keeps width 1000 and gets height 563 (562.5 rounded), with top at 218.
  if (wide > tall)
    height = (int64_t{pictureHeight} * clientWidth * 2 + pictureWidth) / (int64_t{pictureWidth} * 2);
  else if (wide < tall)
    width = (int64_t{pictureWidth} * clientHeight * 2 + pictureHeight) / (int64_t{pictureHeight} * 2);
  // A very flat or narrow picture could round to 0, and the conversions would then return points
  // unscaled.
  width = std::max<int64_t>(width, 1);
  height = std::max<int64_t>(height, 1);
  const auto left = static_cast<int32_t>((clientWidth - width) / 2);
  const auto top = static_cast<int32_t>((clientHeight - height) / 2);
  return Rect{left, top, left + static_cast<int32_t>(width), top + static_cast<int32_t>(height)};
}

bool SetWindowPictureSize(WindowHandle window, int32_t width, int32_t height, bool keepShape) {
  detail::WindowRegistry& r = detail::Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  detail::WindowRecord* rec = r.Find(window);
  if (!rec) return false;
  // A side of 0 or less is accepted too and turns scaling off.
  rec->picture.SetSize(width, height, keepShape);
  return true;
}

}  // namespace plat
