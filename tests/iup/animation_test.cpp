// Element animations: progress and its end, easing curves, dialogs' draw
// offset, replacement, immediate ends, and callbacks that change the map.
#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "gk/widgets/gdialog.h"
#include "iup/iup.h"
#include "iup/koanimate.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;
using enginetest::g_calls;

// Given as a start or target value, it leaves that coordinate or size as it stands.
constexpr int32_t kCur = kKoAnimateCurrent;

class Animation : public EngineTest {
 protected:
  // A label mapped in a dialog, at (x, y) with size (w, h), ANIM_CB recorded.
  Ihandle* Widget(float x = 10, float y = 20, float w = 30, float h = 40) {
    Ihandle* e = IupLabel("a");
    IupDialog(IupVbox(e, nullptr));
    // Only mapping gives the element its native widget, so the place and size can be set no
    // earlier.
    IupMap(IupGetDialog(e));
    e->native->SetPosition(x, y);
    e->native->SetSize(w, h);
    IupSetAttribute(e, "ANIM_CB", "record");
    return e;
  }
  static void Expect(Ihandle* e, float x, float y, float w, float h, const char* where) {
    EXPECT_FLOAT_EQ(e->native->x, x) << where;
    EXPECT_FLOAT_EQ(e->native->y, y) << where;
    EXPECT_FLOAT_EQ(e->native->width, w) << where;
    EXPECT_FLOAT_EQ(e->native->height, h) << where;
  }
};

TEST_F(Animation, LinearProgressEndsOnTheFirstTickAtItsDuration) {
  Ihandle* e = Widget();
  // The arguments are the start x, y, width and height, the same four for the target, the duration
  // in milliseconds and the easing. Ticks take seconds, so 0.25 is half of these 500 ms. A tick
  // shows the progress reached so far and then adds its own time: the second shows 0.5, which puts
  // the width at 100 + 200 / 2 = 200.
  koAnimate(e, 0, 0, 100, 100, 100, 200, 300, 500, 500, KOEASE_LINEAR);
  Expect(e, 0, 0, 100, 100, "start");
  koTickAnimations(0.25f);  // shows the start
  Expect(e, 0, 0, 100, 100, "tick 1");
  koTickAnimations(0.25f);
  Expect(e, 50, 100, 200, 300, "tick 2");
  EXPECT_TRUE(g_calls.empty());
  koTickAnimations(0.0f);  // the progress reached 1: the end, whatever the frame time
  Expect(e, 100, 200, 300, 500, "end");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cb 1"}));
  EXPECT_EQ(s_animations->count(e), 0u);
  // The entry is gone from the map, so a further tick must not call back again.
  koTickAnimations(0.25f);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Animation, PausedFramesStandStill) {
  Ihandle* e = Widget();
  koAnimate(e, 0, kCur, kCur, kCur, 100, kCur, kCur, kCur, 100, KOEASE_LINEAR);
  // A frame time of zero adds no progress, so the animation neither moves nor ends, however many
  // ticks pass.
  for (int i = 0; i < 5; ++i) koTickAnimations(0);
  EXPECT_EQ(s_animations->count(e), 1u);
  EXPECT_FLOAT_EQ(e->native->x, 0);
}

TEST_F(Animation, EasingCurves) {
  // Written out from the curves' definitions.
  struct Case {
    int32_t easing;
    float b, expected;
  };
  // The circular curve at 0.5 is the root of 1 - 0.5 * 0.5, or 0.866. The bounce follows
  // sin(4.7124 * b) at first and peaks at a third; at five sixths that sine would be negative, yet
  // the curve stands at 0.5. The unknown easing 7 behaves as linear.
  const Case cases[] = {{KOEASE_LINEAR, 0.3f, 0.3f},
                        {KOEASE_CIRCULAR, 0.5f, 0.8660254f},
                        {KOEASE_CIRCULAR, 0.0f, 0.0f},
                        {KOEASE_BOUNCE, 1.0f / 3, 1.0f},
                        {KOEASE_BOUNCE, 5.0f / 6, 0.5f},
                        {KOEASE_BOUNCE, 0.5f, static_cast<float>(std::sin(4.7124 * 0.5))},
                        {7, 0.25f, 0.25f}};
  for (const Case& c : cases) EXPECT_NEAR(koEase(c.easing, c.b), c.expected, 1e-4) << c.easing << " " << c.b;
}

TEST_F(Animation, ADialogMovesItsDrawOffsetNotItsLayout) {
  Ihandle* e = Widget();
  Ihandle* dialog = IupGetDialog(e);
  auto* window = dynamic_cast<GDialog*>(dialog->native);
  ASSERT_NE(window, nullptr);
  // Kept to show afterwards that neither the dialog's own position nor its child's was touched,
  // only the draw offset.
  const float x = window->x, y = window->y, childX = e->native->x;
  koAnimate(dialog, 0, 0, kCur, kCur, 100, 50, kCur, kCur, 500, KOEASE_BOUNCE);
  koTickAnimations(0.25f);
  koTickAnimations(0.25f);
  // This tick shows a progress of 0.5, where the bounce is about 0.71 and the offset about 71; the
  // test asks only that it has moved.
  EXPECT_NE(window->offsetX, 0.0f);
  koTickAnimations(0.25f);
  // The bounce's return to the start is for widgets: a dialog ends at the target.
  EXPECT_FLOAT_EQ(window->offsetX, 100);
  EXPECT_FLOAT_EQ(window->offsetY, 50);
  EXPECT_EQ(window->x, x);
  EXPECT_EQ(window->y, y);
  EXPECT_EQ(e->native->x, childX);
}

TEST_F(Animation, BounceOnAWidgetsPositionEndsAtTheStart) {
  Ihandle* e = Widget();
  koAnimate(e, 0, 0, 10, 10, 90, 90, 50, 50, 300, KOEASE_BOUNCE);
  // Each tick adds a third of the 300 ms, so the fourth normally ends it; the fifth is there in
  // case the sum of the thirds falls just short of 1.
  for (int i = 0; i < 5 && s_animations->count(e); ++i) koTickAnimations(0.1f);
  EXPECT_EQ(s_animations->count(e), 0u);
  Expect(e, 0, 0, 10, 10, "end");

  // A size alone jumps to its target at the end.
  Ihandle* s = Widget(5, 5, 10, 10);
  // The position is left as current, so there is no start position to return to and the size ends
  // at 50 by 60.
  koAnimate(s, kCur, kCur, 10, 10, kCur, kCur, 50, 60, 300, KOEASE_BOUNCE);
  for (int i = 0; i < 5 && s_animations->count(s); ++i) koTickAnimations(0.1f);
  Expect(s, 5, 5, 50, 60, "size end");
}

TEST_F(Animation, ASecondAnimationReplacesTheFirstWhole) {
  Ihandle* e = Widget(0, 0, 10, 10);
  koAnimate(e, 0, 0, kCur, kCur, 100, 100, kCur, kCur, 1000, KOEASE_LINEAR);
  koTickAnimations(0.5f);
  // A tick of zero length shows the half that the tick before it added, without adding more.
  koTickAnimations(0.0f);
  ASSERT_FLOAT_EQ(e->native->x, 50);
  // An element has one animation at a time. The new one moves only the size, so the rest of the
  // way from 50 to 100 is dropped and x stays at 50, while the width goes from 10 to 15 at half
  // time.
  koAnimate(e, kCur, kCur, 10, 10, kCur, kCur, 20, 20, 1000, KOEASE_LINEAR);
  koTickAnimations(0.5f);
  koTickAnimations(0.0f);
  EXPECT_FLOAT_EQ(e->native->x, 50);
  EXPECT_FLOAT_EQ(e->native->width, 15);
}

TEST_F(Animation, ZeroDurationSetsTheTargetAndCallsBackAtOnceAndAgainForARunningOne) {
  Ihandle* idle = Widget();
  // With no duration the target is set inside the call, the callback runs there too, and no entry
  // is made.
  koAnimate(idle, kCur, kCur, kCur, kCur, 1, 2, 3, 4, 0, KOEASE_LINEAR);
  Expect(idle, 1, 2, 3, 4, "idle");
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(s_animations->count(idle), 0u);

  g_calls.clear();
  Ihandle* running = Widget();
  koAnimate(running, 0, 0, 10, 10, 100, 100, 10, 10, 1000, KOEASE_LINEAR);
  // The entry already running is not removed by the immediate end. The callback runs now and once
  // more when the next tick ends that entry, and x stays at 7 instead of going on to the old
  // target of 100.
  koAnimate(running, kCur, kCur, kCur, kCur, 7, 8, kCur, kCur, 0, KOEASE_LINEAR);
  EXPECT_FLOAT_EQ(running->native->x, 7);
  EXPECT_EQ(g_calls.size(), 1u);
  koTickAnimations(0.0f);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(s_animations->count(running), 0u);
  EXPECT_FLOAT_EQ(running->native->x, 7);
}

TEST_F(Animation, AllCurrentValuesChangeNothingAndStillEnd) {
  Ihandle* e = Widget(11, 12, 13, 14);
  // An entry is made even though no value changes, so the callback still comes after the duration.
  koAnimate(e, kCur, kCur, kCur, kCur, kCur, kCur, kCur, kCur, 100, KOEASE_LINEAR);
  ASSERT_EQ(s_animations->count(e), 1u);
  EXPECT_EQ(s_animations->at(e).changes, 0);
  koTickAnimations(0.1f);
  koTickAnimations(0.1f);
  Expect(e, 11, 12, 13, 14, "after");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cb 1"}));
}

TEST_F(Animation, NothingWithoutAWidget) {
  Ihandle* e = IupLabel("unmapped");
  koAnimate(e, 0, 0, 0, 0, 1, 1, 1, 1, 100, KOEASE_LINEAR);
  // The null handle comes with a duration of zero, the path that would otherwise set the target
  // and call back at once.
  koAnimate(nullptr, 0, 0, 0, 0, 1, 1, 1, 1, 0, KOEASE_LINEAR);
  EXPECT_TRUE(s_animations->empty());
  EXPECT_TRUE(g_calls.empty());
}

Ihandle* g_victim = nullptr;
int g_destroyerCalls = 0;

int DestroyVictim(Ihandle*, std::span<const Ivalue>) {
  ++g_destroyerCalls;
  // The element may already be gone, so it is looked up among the live handles before use.
  // Destroying its dialog takes the element with it.
  if (g_victim && koIsLiveHandle(g_victim)) IupDestroy(IupGetDialog(g_victim));
  g_victim = nullptr;
  return IUP_DEFAULT;
}

TEST_F(Animation, ACallbackDestroyingAnotherAnimatedElementIsClean) {
  IupSetFunction("destroyer", DestroyVictim);
  Ihandle* a = Widget();
  Ihandle* b = Widget();
  IupSetAttribute(a, "ANIM_CB", "destroyer");
  IupSetAttribute(b, "ANIM_CB", "destroyer");
  koAnimate(a, 0, 0, kCur, kCur, 10, 10, kCur, kCur, 100, KOEASE_LINEAR);
  koAnimate(b, 0, 0, kCur, kCur, 10, 10, kCur, kCur, 100, KOEASE_LINEAR);
  // Whichever ends first destroys the other.
  g_victim = s_animations->begin()->first == a ? b : a;
  // Both animations are due on the second tick. The first to end destroys the other while the tick
  // is still going through them, so the count of one shows that the destroyed element was neither
  // called back nor touched again.
  g_destroyerCalls = 0;
  koTickAnimations(0.1f);
  koTickAnimations(0.1f);
  EXPECT_EQ(g_destroyerCalls, 1);
  EXPECT_TRUE(s_animations->empty());
}

int StartAnother(Ihandle* e, std::span<const Ivalue>) {
  g_calls.push_back("restart");
  // The call just noted counts too: the first and second calls start another animation, the third
  // finds three entries and stops the chain.
  if (g_calls.size() < 3) koAnimate(e, kCur, kCur, kCur, kCur, 5, 5, kCur, kCur, 100, KOEASE_LINEAR);
  return IUP_DEFAULT;
}

TEST_F(Animation, ACallbackMayStartTheNextAnimation) {
  IupSetFunction("restart", StartAnother);
  Ihandle* e = Widget();
  IupSetAttribute(e, "ANIM_CB", "restart");
  koAnimate(e, 0, 0, kCur, kCur, 10, 10, kCur, kCur, 100, KOEASE_LINEAR);
  // Each animation takes two ticks, one to reach its duration and one to end, so three in a row
  // fit well within ten.
  for (int i = 0; i < 10; ++i) koTickAnimations(0.1f);
  EXPECT_EQ(g_calls.size(), 3u);
  EXPECT_FLOAT_EQ(e->native->x, 5);
}

}  // namespace
