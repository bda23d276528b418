/*
 * Turns attribute texts into float colours and texture rectangles and hands colours on to widgets.
 * The full-colour readers share one path: ReadNumbers collects and counts the integers, the caller
 * refuses a count below three, and ToUnit divides by 255 and fills in a missing alpha.
 * koParseColor alone converts to linear; the foreground and background setters pass the plain /
 * 255 values. No state is kept between calls.
 */
#include "iup/kocolor.h"

#include <algorithm>
#include <cstdlib>

#include "gk/colorconv.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/wndtypes.h"
#include "iup/istr.h"

namespace {

constexpr int32_t kBlendAdditive = 3;
constexpr int32_t kBlendMultiply = 33;
constexpr int32_t kBlendAmpersand = 8193;

// Reads up to four integers as "%d %d %d %d" does, then, when all four were
// read, one non-blank character as " %c" does; answers how many items read.
int ReadNumbers(const char* text, int numbers[4], char* suffix) {
  int count = 0;
  const char* p = text;
  while (count < 4) {
    const char* end = nullptr;
    if (!iupStrLeadingInt(p, &numbers[count], &end)) return count;
    ++count;
    p = end;
  }
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // The suffix counts as a fifth item: "20 50 50 128 +" answers 5. With "20 50 50 +" the fourth
  // integer fails, the loop answers 3 and the suffix is not looked at, so a blend mode needs an
  // explicit alpha.
  if (!*p) return count;
  if (suffix) *suffix = *p;
  return count + 1;
}

void ToUnit(const int numbers[4], int count, float rgba[4]) {
  for (int i = 0; i < 3; ++i) rgba[i] = static_cast<float>(numbers[i]) / 255.0f;
  rgba[3] = count >= 4 ? static_cast<float>(numbers[3]) / 255.0f : 1.0f;
}

}  // namespace

float* koParseColor(float out[4], const char* text) {
  int numbers[4] = {};
  const int count = text ? ReadNumbers(text, numbers, nullptr) : 0;
  if (count < 3) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    return out;
  }
  ToUnit(numbers, count, out);
  if (LinearLighting()) SRGBToLinear(out[0], out[1], out[2], out[0], out[1], out[2]);
  return out;
}

void koSetForegroundColor(GKWnd* widget, const char* text) {
  if (!widget || !text) return;
  int numbers[4] = {};
  const int count = ReadNumbers(text, numbers, nullptr);
  if (count < 3) return;
  float rgba[4];
  ToUnit(numbers, count, rgba);
  widget->SetFgColor(rgba);
}

void koSetBackgroundColor(GKWnd* widget, const char* text) {
  if (!widget || !text) return;
  int numbers[4] = {};
  char suffix = 0;
  const int count = ReadNumbers(text, numbers, &suffix);
  if (count < 3) return;
  float rgba[4];
  ToUnit(numbers, count, rgba);
  widget->SetBgColor(rgba);
  if (count == 5) {
    const int32_t mode = suffix == '+' ? kBlendAdditive : suffix == '*' ? kBlendMultiply
                         : suffix == '&' ? kBlendAmpersand : 0;
    widget->SetProperty(WNDPROP_BLENDMODE, &mode);
  }
}

void koSetColorAlpha(GKWnd* widget, int32_t property, const char* text) {
  if (!widget || !text) return;
  // The widgets answer a colour into the four floats a pointer points at.
  float rgba[4] = {};
  float* block = rgba;
  if (widget->GetProperty(property, &block) != WNDPROPTYPE_BLOCK) return;
  int alpha = 0;
  iupStrLeadingInt(text, &alpha, nullptr);
  // A text of "300" is clamped to 255 and gives 1.0; red, green and blue go back as the widget
  // answered them.
  rgba[3] = static_cast<float>(std::clamp(alpha, 0, 255)) / 255.0f;
  widget->SetProperty(property, rgba);
}

int koParseUV(const char* text, float out[4]) {
  if (!text) return 0;
  const char* p = text;
  float values[4];
  for (float& v : values) {
    char* end = nullptr;
    v = std::strtof(p, &end);
    if (end == p) return 0;
    p = end;
  }
  // Copied after all four have parsed, so a failure leaves the caller's rectangle untouched.
  std::copy(values, values + 4, out);
  return 1;
}
