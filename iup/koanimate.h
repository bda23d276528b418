#pragma once
// Element animations: a mapped element's widget moves and resizes over
// time, one animation per element, advanced once per rendered frame and
// eased by one of three curves; the element's ANIM_CB is called when one
// ends. A dialog's animated position is its draw offset, so it slides
// without changing its layout position. Game thread only.
#include <cstdint>

#include "iup/ihandle.h"

// An argument of koAnimate that stands for the widget's current value.
inline constexpr int32_t kKoAnimateCurrent = static_cast<int32_t>(0x80000001u);

// Easing curves.
enum KoEasing : int32_t { KOEASE_LINEAR = 0, KOEASE_BOUNCE = 1, KOEASE_CIRCULAR = 2 };

// Animates from (x0, y0, w0, h0) to (x1, y1, w1, h1) over the duration in
// milliseconds; nothing for an element without widget.
void koAnimate(Ihandle* element, int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t x1, int32_t y1, int32_t w1,
               int32_t h1, uint32_t durationMs, int32_t easing);
// Starts (or replaces whole) the element's animation; a duration of 0 goes
// to the target at once and calls ANIM_CB.
void koStartAnimation(Ihandle* element, const float start[4], const float target[4], uint32_t durationMs,
                      int32_t easing);
// Advances every animation by the frame time in seconds.
void koTickAnimations(float dt);
// The eased value of the progress b (0 to 1) for the easing.
float koEase(int32_t easing, float b);
