/*
 * Formats call details into a bounded text and turns one channel of a raw frame into a float.
 */
#include "platform/audio/standin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace plat {

std::string ApiDetail(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

float SampleOfFrame(const uint8_t* frame, const sndapi::SampleLayout& layout, uint32_t channel) {
  if (layout.isFloat) {
    float v;
    std::memcpy(&v, frame + channel * 4, 4);
    return v;
  }
  int16_t v;
  std::memcpy(&v, frame + channel * 2, 2);
  // A sample of -32768 gives exactly -1.0, while 32767 stays just below 1.0.
  return static_cast<float>(v) / 32768.0f;
}

}  // namespace plat
