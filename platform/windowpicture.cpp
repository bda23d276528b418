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
  return Clamped(n >= 0 ? n / c : -((-n + c - 1) / c));
}
int32_t ScaledUp(int32_t a, int32_t b, int32_t c) {
  const int64_t n = int64_t{a} * b;
  return Clamped(n >= 0 ? (n + c - 1) / c : -(-n / c));
}

}  // namespace

void PictureScale::SetSize(int32_t width, int32_t height) {
  m_width = width > 0 && height > 0 ? width : 0;
  m_height = width > 0 && height > 0 ? height : 0;
  m_remembered = false;
}

Point PictureScale::ToPicture(Point client, int32_t clientWidth, int32_t clientHeight) const {
  if (!Scaled() || clientWidth <= 0 || clientHeight <= 0) return client;
  if (m_remembered && client == m_client && clientWidth == m_clientWidth && clientHeight == m_clientHeight)
    return m_picture;
  return Point{ScaledDown(client.x, m_width, clientWidth), ScaledDown(client.y, m_height, clientHeight)};
}

Point PictureScale::ToClient(Point picture, int32_t clientWidth, int32_t clientHeight) {
  if (!Scaled() || clientWidth <= 0 || clientHeight <= 0) return picture;
  const Point client{ScaledUp(picture.x, clientWidth, m_width), ScaledUp(picture.y, clientHeight, m_height)};
  m_remembered = true;
  m_client = client;
  m_picture = picture;
  m_clientWidth = clientWidth;
  m_clientHeight = clientHeight;
  return client;
}

}  // namespace detail

bool SetWindowPictureSize(WindowHandle window, int32_t width, int32_t height) {
  detail::WindowRegistry& r = detail::Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  detail::WindowRecord* rec = r.Find(window);
  if (!rec) return false;
  rec->picture.SetSize(width, height);
  return true;
}

}  // namespace plat
