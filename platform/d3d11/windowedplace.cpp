#include <algorithm>
#include <cmath>

#include "platform/d3d11/testhooks.h"

namespace kd3d11 {

WindowedPlace PlaceWindowed(const RECT& output, const RECT& frame, UINT width, UINT height) {
  // In doubles: the sums of a huge size and its frame stay exact.
  const double frameWidth = static_cast<double>(frame.right) - frame.left;
  const double frameHeight = static_cast<double>(frame.bottom) - frame.top;
  const double outputWidth = static_cast<double>(output.right) - output.left;
  const double outputHeight = static_cast<double>(output.bottom) - output.top;
  double w = std::max<double>(width, 1), h = std::max<double>(height, 1);
  if (w + frameWidth > outputWidth || h + frameHeight > outputHeight) {
    // A window as large as the output leaves nothing of the desktop to
    // reach: nine tenths of it.
    const double scale = std::min((outputWidth * 0.9 - frameWidth) / w, (outputHeight * 0.9 - frameHeight) / h);
    w = std::max(std::floor(w * scale), 1.0);
    h = std::max(std::floor(h * scale), 1.0);
  }
  WindowedPlace place;
  place.width = static_cast<UINT>(w);
  place.height = static_cast<UINT>(h);
  place.x = static_cast<LONG>(std::floor(output.left + (outputWidth - (w + frameWidth)) / 2));
  place.y = static_cast<LONG>(std::floor(output.top + (outputHeight - (h + frameHeight)) / 2));
  return place;
}

}  // namespace kd3d11
