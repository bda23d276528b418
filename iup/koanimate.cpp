// Element animations on the native layer's animation map.
#include "iup/koanimate.h"

#include <cmath>
#include <vector>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/icallback.h"
#include "iup/komap.h"
#include "iup/komaps.h"

namespace {
namespace animate {

// A dialog's position for an animation is its draw offset.
void GetPosition(GKWnd* w, float* x, float* y) {
  if (w->kind == WNDKIND_DIALOG) {
    if (auto* dialog = dynamic_cast<GDialog*>(w)) {
      *x = dialog->offsetX;
      *y = dialog->offsetY;
      return;
    }
  }
  w->GetPosition(x, y);
}

void SetPosition(GKWnd* w, float x, float y) {
  if (w->kind == WNDKIND_DIALOG) {
    if (auto* dialog = dynamic_cast<GDialog*>(w)) {
      dialog->offsetX = x;
      dialog->offsetY = y;
      return;
    }
  }
  w->SetPosition(x, y);
}

void Apply(GKWnd* w, int32_t changes, const float rect[4]) {
  if (changes & 0x1) SetPosition(w, rect[0], rect[1]);
  if (changes & 0x2) w->SetSize(rect[2], rect[3]);
}

void CallEnded(Ihandle* e) {
  if (Icallback cb = koGetCallback(e, "ANIM_CB")) {
    const Ivalue ended[] = {Ivalue::Int(1)};
    cb(e, std::span<const Ivalue>(ended, 1));
  }
}

}  // namespace animate
}  // namespace

float koEase(int32_t easing, float b) {
  if (easing == KOEASE_BOUNCE) return b < 0.6666f ? std::sin(4.7124f * b) : 0.5f * std::sin(9.4248f * b - 6.2832f);
  if (easing == KOEASE_CIRCULAR) return std::sqrt(1 - (b - 1) * (b - 1));
  return b;
}

void koAnimate(Ihandle* e, int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t x1, int32_t y1, int32_t w1,
               int32_t h1, uint32_t durationMs, int32_t easing) {
  GKWnd* w = e ? e->native : nullptr;
  if (!w) return;
  float current[4] = {0, 0, 0, 0};
  animate::GetPosition(w, &current[0], &current[1]);
  w->GetSize(&current[2], &current[3]);
  const int32_t from[4] = {x0, y0, w0, h0};
  const int32_t to[4] = {x1, y1, w1, h1};
  float start[4], target[4];
  for (int i = 0; i < 4; ++i) {
    start[i] = from[i] == kKoAnimateCurrent ? current[i] : static_cast<float>(from[i]);
    target[i] = to[i] == kKoAnimateCurrent ? current[i] : static_cast<float>(to[i]);
  }
  koStartAnimation(e, start, target, durationMs, easing);
}

void koStartAnimation(Ihandle* e, const float start[4], const float target[4], uint32_t durationMs, int32_t easing) {
  GKWnd* w = e ? e->native : nullptr;
  if (!w) return;
  // A widget it moves from under the pointer ends its hover, whose handlers
  // may end the element, its widget or anything around them.
  const WindowDispatchScope frame;
  const ElementRef animated(e);
  float p[2] = {0, 0}, s[2] = {0, 0};
  animate::GetPosition(w, &p[0], &p[1]);
  w->GetSize(&s[0], &s[1]);
  int32_t changes = 0;
  if (p[0] != start[0] || p[1] != start[1] || p[0] != target[0] || p[1] != target[1]) changes |= 0x1;
  if (s[0] != start[2] || s[1] != start[3] || s[0] != target[2] || s[1] != target[3]) changes |= 0x2;
  KoAnimation record{};
  for (int i = 0; i < 4; ++i) {
    record.start[i] = start[i];
    record.target[i] = target[i];
  }
  record.easing = easing;
  record.changes = changes;
  if (durationMs > 0) {
    record.speed = 1000.0f / static_cast<float>(durationMs);
    record.time = 0;
    if (s_animations) (*s_animations)[e] = record;
    animate::Apply(w, changes, start);
    return;
  }
  if (s_animations) {
    auto running = s_animations->find(e);
    if (running != s_animations->end()) {
      // Ends at the next tick, which calls ANIM_CB again.
      record.speed = 1;
      record.time = 1;
      running->second = record;
    }
  }
  animate::Apply(w, changes, target);
  if (animated) animate::CallEnded(e);
}

// An ANIM_CB, or a hover's end when a widget moves from under the pointer,
// may destroy elements or start animations: the pass walks the elements
// animated when it began and looks each record up again, and an element
// whose move ended it gets no ANIM_CB.
void koTickAnimations(float dt) {
  if (!s_animations || s_animations->empty()) return;
  const WindowDispatchScope frame;
  std::vector<ElementRef> animated;
  animated.reserve(s_animations->size());
  for (const auto& [element, record] : *s_animations) animated.emplace_back(element);
  for (const ElementRef& ref : animated) {
    if (!s_animations) return;
    Ihandle* e = ref.Get();
    if (!e) continue;
    auto found = s_animations->find(e);
    if (found == s_animations->end() || !e->native) continue;
    KoAnimation& a = found->second;
    GKWnd* w = e->native;
    const float b = a.time * a.speed;
    if (b < 1) {
      a.time += dt;
      const float f = koEase(a.easing, b);
      float rect[4];
      for (int i = 0; i < 4; ++i) rect[i] = a.start[i] + (a.target[i] - a.start[i]) * f;
      animate::Apply(w, a.changes, rect);
      continue;
    }
    const bool isDialog = w->kind == WNDKIND_DIALOG;
    if (!isDialog && a.easing == KOEASE_BOUNCE && (a.changes & 0x1))
      for (int i = 0; i < 4; ++i) a.target[i] = a.start[i];
    const KoAnimation ended = a;
    s_animations->erase(found);
    animate::Apply(w, ended.changes, ended.target);
    if (ref) animate::CallEnded(e);
  }
}
