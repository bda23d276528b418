// The recording proxy on one thread: command records, the answered state,
// refused slots and the recorded forms of the calls.
#include "gk/supervisor/gkgl_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"
#include "tests/gk/supervisor/proxyfixture.h"
#include "tests/gk/supervisor/reports.h"

namespace {

using kestest::RecordingGKGL;
using supervisortest::AssertCapture;
using supervisortest::BoundProxy;
using supervisortest::ReplayAll;

// Ignores its payload, so the tests can record and even replay commands whose payload bytes were
// never given a meaning.
void Nothing(GKGL*, void*) {}

// A record is a 16-byte head followed by its payload rounded up to a multiple of 8. A payload of 9
// takes 16 bytes, so the record is 32; a payload of 8 needs no padding and gives 24.
TEST(GKGLProxyBuffers, RecordSizesAreSixteenPlusThePayloadInEights) {
  GKGL_Proxy proxy;
  const struct { uint32_t payload, size; } cases[] = {{200, 216}, {0, 16}, {1, 24}, {8, 24}, {9, 32}};
  for (const auto& c : cases) {
    // Records are appended, so the fill level before the call is also the offset at which the new
    // record starts.
    const uint32_t before = proxy.Buffer(0).m_used;
    auto* payload = static_cast<uint8_t*>(proxy.RecordCommand(&Nothing, c.payload));
    EXPECT_EQ(proxy.Buffer(0).m_used - before, c.size) << c.payload;
    EXPECT_EQ(payload, proxy.Buffer(0).m_storage + before + 16);
    auto* head = reinterpret_cast<GKGL_Proxy::CommandRecord*>(proxy.Buffer(0).m_storage + before);
    EXPECT_EQ(head->size, c.size);
    EXPECT_EQ(head->replay, &Nothing);
  }
  // No EnterRecordLock came before this: RecordCommand takes the lock itself and keeps it between
  // records, so that further records can follow without locking again.
  proxy.LeaveRecordLock();
}

TEST(GKGLProxyBuffers, ARecordThatDoesNotFitGrowsTheBufferAtOnce) {
  GKGL_Proxy proxy;
  EXPECT_EQ(proxy.Buffer(0).m_capacity, 0x100000u);
  proxy.RecordCommand(&Nothing, 16);
  const uint32_t large = 0x280000;  // 2.5 MB
  auto* payload = static_cast<uint8_t*>(proxy.RecordCommand(&Nothing, large));
  // The record needs 0x280010 bytes with its head. Rounded up to whole steps of 0x100000 that is
  // 0x300000, which is added to the first 0x100000.
  EXPECT_EQ(proxy.Buffer(0).m_capacity, 0x100000u + 0x300000u);
  std::memset(payload, 0xAB, large);  // all of it is the record's
  // The first record took 16 for its head and 16 for its payload, hence the 32. The large payload
  // is already a multiple of 8 and gets no padding.
  EXPECT_EQ(proxy.Buffer(0).m_used, 32u + 16u + large);
  // The buffer keeps its capacity once emptied.
  RecordingGKGL driver;
  proxy.SetRealDriver(&driver);
  ReplayAll(proxy);
  EXPECT_EQ(proxy.Buffer(0).m_used, 0u);
  EXPECT_EQ(proxy.Buffer(0).m_capacity, 0x400000u);
}

// Flush hands over only a buffer that holds something. For an empty one the index, both events and
// the lock must stay as they are; otherwise the replay side would be given a buffer with nothing
// in it and the recorder would move on for no reason.
TEST(GKGLProxyBuffers, FlushOfAnEmptyBufferChangesNothing) {
  GKGL_Proxy proxy;
  proxy.EnterRecordLock();
  proxy.Flush();
  EXPECT_EQ(proxy.RecordIndex(), 0u);
  EXPECT_TRUE(proxy.FreeEvent(0).IsSet());
  EXPECT_FALSE(proxy.FilledEvent(0).IsSet());
  EXPECT_TRUE(proxy.BufferLocked(0));

  // Even with no payload the head takes up 16 bytes, so the buffer now counts as filled. The flush
  // then swaps the two events of buffer 0 and moves the lock on to buffer 1.
  proxy.RecordCommand(&Nothing, 0);
  proxy.Flush();
  EXPECT_EQ(proxy.RecordIndex(), 1u);
  EXPECT_FALSE(proxy.FreeEvent(0).IsSet());
  EXPECT_TRUE(proxy.FilledEvent(0).IsSet());
  EXPECT_FALSE(proxy.BufferLocked(0));
  EXPECT_TRUE(proxy.BufferLocked(1));
  proxy.LeaveRecordLock();
}

TEST(GKGLProxyBuffers, ReplayRunsEveryRecordInOrderThenFreesTheBuffer) {
  RecordingGKGL driver;
  GKGL_Proxy proxy;
  proxy.SetRealDriver(&driver);
  proxy.SetClearStencil(1);
  proxy.SetClearStencil(2);
  // Recorded but not handed over: the replay side cannot take the buffer.
  EXPECT_EQ(proxy.ProcessCommands(), 0);
  EXPECT_TRUE(driver.Calls().empty());
  proxy.Flush();
  // The result tells whether a buffer was replayed: 1 here, and 0 both before the flush and once
  // nothing more has been handed over. The call returns rather than waiting for a buffer.
  EXPECT_EQ(proxy.ProcessCommands(), 1);
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"SetClearStencil(1)", "SetClearStencil(2)"}));
  EXPECT_TRUE(proxy.FreeEvent(0).IsSet());
  EXPECT_FALSE(proxy.FilledEvent(0).IsSet());
  // The replay side steps on to the next buffer in the same order as the recorder, so the two
  // indices meet again once everything is replayed.
  EXPECT_EQ(proxy.ReplayIndex(), 1u);
  EXPECT_EQ(proxy.ProcessCommands(), 0);  // buffer 1 is being recorded
}

TEST_F(BoundProxy, BindingTakesTheDriversStateAndAnswers) {
  RecordingGKGL real;
  // The mode and the answers have to be in place before BindProxy, because binding is when the
  // proxy copies the size, options, strings and video memory.
  real.SetMode(1, "");  // 640 x 480
  real.Answer("Query(\"GL_RENDERER\")", std::string("Recorder 1"));
  real.Answer("GetOption(0)", int64_t{1});
  real.Answer("GetOption(27)", int64_t{9});
  real.Answer("GetVideoMemory", int64_t{1234});
  GKGL_Proxy p;
  supervisortest::BindProxy(p, real);
  // Binding also installs character and mouse callbacks on the driver, with the proxy itself as
  // the user pointer for characters.
  EXPECT_EQ(real.m_charCallback != nullptr && real.m_mouseCallback != nullptr, true);
  EXPECT_EQ(real.m_charUser, &p);
  EXPECT_EQ(p.m_width, 640);
  EXPECT_EQ(p.m_height, 480);
  EXPECT_EQ(p.m_bits, 32);
  // Option 0 is kept as a bit in a flag word and read back as that bit, so callers may test it
  // against zero but not compare it with 1. Option 27 is kept as a plain number and comes back
  // unchanged.
  EXPECT_EQ(p.GetOption(0), 8);  // the flag bit, not 1
  EXPECT_EQ(p.GetOption(27), 9);
  EXPECT_EQ(p.GetVideoMemory(), 1234);
  float w = 0, h = 0;
  p.GetRenderSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  // The driver's answer changes after binding, yet the proxy must go on giving the string it
  // copied then.
  real.Answer("Query(\"GL_RENDERER\")", std::string("Recorder 2"));
  EXPECT_STREQ(p.Query("GL_RENDERER"), "Recorder 1");
  EXPECT_STREQ(p.Query("GL_VERSION"), "");  // the driver answered null
  EXPECT_EQ(p.Query("devinfo"), nullptr);
  EXPECT_EQ(p.Query(nullptr), nullptr);
  const std::vector<std::string> asked = real.CallsNamed("Query");
  // All eight queries were made while binding. The four calls on the proxy above added none, not
  // even for the name it has no string for, or the last entry would not be "isnewhardware".
  ASSERT_EQ(asked.size(), 8u);
  EXPECT_EQ(asked.front(), "Query(\"GL_RENDERER\")");
  EXPECT_EQ(asked.back(), "Query(\"isnewhardware\")");
}

TEST_F(BoundProxy, ProjectionParametersAreAnsweredAndRecorded) {
  proxy.SetFieldOfView(60);
  EXPECT_EQ(proxy.GetFieldOfView(), 60.0f);
  proxy.SetNearPlane(2);
  proxy.SetFarPlane(300);
  EXPECT_EQ(proxy.GetNearPlane(), 2.0f);
  EXPECT_EQ(proxy.GetFarPlane(), 300.0f);
  // The projections were rebuilt through the driver's builder at once.
  EXPECT_EQ(driver.CallsNamed("MakePerspectiveMatrix").back(), "MakePerspectiveMatrix(60, 0.75, 2, 300)");
  Matrix4 expected, projection;
  driver.MakePerspectiveMatrix(&expected, 60, 0.75f, 2, 300);
  proxy.GetProjectionMatrix(2, &projection);
  // A bitwise comparison is fair here, since the kept matrix came from the same builder with the
  // same arguments.
  EXPECT_EQ(std::memcmp(&expected, &projection, sizeof expected), 0);

  // Aspect: render height x viewport height / (render width x viewport width).
  proxy.SetViewport(0, 0, 0.5f, 1);
  // Halving the viewport's width doubles the aspect: 0.75 x 1 / 0.5 = 1.5. With a width of zero
  // the division has no usable result, and the next case shows 1 taken in its place.
  EXPECT_EQ(driver.CallsNamed("MakePerspectiveMatrix").back(), "MakePerspectiveMatrix(60, 1.5, 2, 300)");
  proxy.SetViewport(0, 0, 0, 0);  // an empty viewport keeps the projection finite
  EXPECT_EQ(driver.CallsNamed("MakePerspectiveMatrix").back(), "MakePerspectiveMatrix(60, 1, 2, 300)");

  // The builder calls belong to recording time, so the replay shows only the setters, in the order
  // they were made.
  const auto replayed = Replayed();
  EXPECT_EQ(replayed, (std::vector<std::string>{"SetFieldOfView(60)", "SetNearPlane(2)", "SetFarPlane(300)",
                                                "SetViewport(0, 0, 0.5, 1)", "SetViewport(0, 0, 0, 0)"}));
}

TEST_F(BoundProxy, SetProjectionOffsetDoesNothing) {
  const Float3 a{1, 2, 3};
  Matrix4 before, after;
  proxy.GetProjectionMatrix(0, &before);
  proxy.SetProjectionOffset(&a, &a);
  proxy.GetProjectionMatrix(0, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_TRUE(driver.Calls().empty());
  EXPECT_TRUE(Replayed().empty());
}

TEST(GKGLProxyOptions, FlagsOfTheDriverFlipTheProjections) {
  RecordingGKGL driver;
  driver.SetMode(0, "");
  driver.Answer("GetOption(18)", int64_t{1});
  // The option must be answered before binding, where the proxy reads it and builds its
  // projections.
  GKGL_Proxy flipped;
  supervisortest::BindProxy(flipped, driver);
  Matrix4 p;
  flipped.GetProjectionMatrix(0, &p);
  // The sign of m[1][1] shows the direction of y: negative means the projection is flipped
  // vertically.
  EXPECT_LT(p.m[1][1], 0);

  // Option 17 alone flips only while a render target is bound.
  RecordingGKGL targets;
  targets.SetMode(0, "");
  targets.Answer("GetOption(17)", int64_t{1});
  GKGL_Proxy proxy;
  supervisortest::BindProxy(proxy, targets);
  proxy.GetProjectionMatrix(1, &p);
  EXPECT_GT(p.m[1][1], 0);
  GKGLTexture* texture = supervisortest::MakeRenderTarget(proxy, 256, 128);
  // The kept projections and the render size change as soon as the target is recorded, without
  // waiting for the replay, so that code reading them on the recording side sees values that match
  // its own calls.
  proxy.SetRenderTarget(texture, 0);
  proxy.GetProjectionMatrix(1, &p);
  EXPECT_LT(p.m[1][1], 0);
  float w = 0, h = 0;
  proxy.GetRenderSize(&w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  proxy.SetFieldOfView(45);  // a rebuild while the target is bound stays flipped
  proxy.GetProjectionMatrix(1, &p);
  EXPECT_LT(p.m[1][1], 0);
  proxy.SetRenderTarget(nullptr, 0);
  proxy.GetProjectionMatrix(1, &p);
  EXPECT_GT(p.m[1][1], 0);
  // With no target bound the render size falls back to that of the mode.
  proxy.GetRenderSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  proxy.FreeTexture(texture);
  proxy.LeaveRecordLock();
}

TEST(GKGLProxyOptions, OptionNineteenFlipsTheKeptViewMatrixOnly) {
  RecordingGKGL driver;
  driver.Answer("GetOption(19)", int64_t{1});
  GKGL_Proxy proxy;
  supervisortest::BindProxy(proxy, driver);
  Matrix4 m = Matrix4::Identity(), view;
  m.m[0][3] = 5;
  proxy.SetViewMatrix(&m);
  proxy.GetViewMatrix(0, &view);
  // The whole first row is negated in the kept copy, so the 1 becomes -1 and the translation of 5
  // becomes -5.
  EXPECT_EQ(view.m[0][0], -1.0f);
  EXPECT_EQ(view.m[0][3], -5.0f);
  driver.ClearCalls();
  ReplayAll(proxy);
  // The command carries the caller's matrix as it was given. Recording the flipped copy instead
  // would show -1 and -5 here.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"SetViewMatrix([1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1])"}));
}

TEST_F(BoundProxy, KeptOptionsAreAnsweredAndEveryOptionIsRecorded) {
  AssertCapture reports;
  proxy.SetOption(14, 1);
  // Option 14 is a flag as well: any reader gets the bit 0x20 when it is on and 0 when it is off.
  // Options 9 and 26 below are kept as numbers, negative values included.
  EXPECT_EQ(proxy.GetOption(14), 0x20);
  proxy.SetOption(14, 0);
  EXPECT_EQ(proxy.GetOption(14), 0);
  proxy.SetOption(9, 5);
  proxy.SetOption(26, -2);
  EXPECT_EQ(proxy.GetOption(9), 5);
  EXPECT_EQ(proxy.GetOption(26), -2);
  EXPECT_TRUE(reports.expressions.empty());
  // Not kept for setting: reported, then recorded all the same.
  proxy.SetOption(17, 1);
  EXPECT_EQ(proxy.GetOption(17), 0);
  // The single report comes from the set. Reading option 17 on the line before filed none, so this
  // code is kept for reading although not for setting.
  ASSERT_EQ(reports.expressions.size(), 1u);
  EXPECT_EQ(reports.files[0], "gkgl_proxy.func");
  EXPECT_EQ(reports.expressions[0], "false");

  // Code 7 always asks the driver at once; an unkept code is reported first.
  driver.Answer("GetOption(7)", int64_t{3});
  driver.Answer("GetOption(3)", int64_t{4});
  EXPECT_EQ(proxy.GetOption(7), 3);
  EXPECT_EQ(reports.expressions.size(), 1u);
  EXPECT_EQ(proxy.GetOption(3), 4);
  EXPECT_EQ(reports.expressions.size(), 2u);
  // Only these two reads reached the driver; the earlier ones were answered from the proxy's own
  // copy.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"GetOption(7)", "GetOption(3)"}));

  EXPECT_EQ(Replayed(), (std::vector<std::string>{"SetOption(14, 1)", "SetOption(14, 0)", "SetOption(9, 5)",
                                                  "SetOption(26, -2)", "SetOption(17, 1)"}));
}

TEST_F(BoundProxy, RefusedSlotsReportTheirLineAndGoToTheDriverAtOnce) {
  AssertCapture reports;
  GImage image;
  // Pairs the text the driver must log with a closure that makes the call on the proxy and, where
  // there is a result, checks that the driver's answer is passed back.
  struct Refused {
    const char* call;
    std::function<void()> make;
  };
  const std::vector<Refused> refused = {
      {"SetMode(1, \"x\")", [&] { EXPECT_EQ(proxy.SetMode(1, "x"), 1); }},
      {"Reserved9(1, 2, 3)", [&] { EXPECT_EQ(proxy.Reserved9(1, 2, 3), 1); }},
      {"HideCursor()", [&] { EXPECT_EQ(proxy.HideCursor(), 1); }},
      {"SetCursorVisible(1)", [&] { proxy.SetCursorVisible(true); }},
      {"SaveScreenshot(\"a.png\")", [&] { proxy.SaveScreenshot("a.png"); }},
      {"IsValid()", [&] { EXPECT_EQ(proxy.IsValid(), 1); }},
      {"UpdateTexture(null, null)", [&] { EXPECT_EQ(proxy.UpdateTexture(nullptr, nullptr), 0); }},
      {"LegacyState96(1)", [&] { proxy.LegacyState96(1); }},
      {"LegacyState97(2)", [&] { proxy.LegacyState97(2); }},
      {"LegacyState98(3)", [&] { proxy.LegacyState98(3); }},
      {"Reserved99(1, 2)", [&] { proxy.Reserved99(1, 2); }},
      {"GetStencilBits()", [&] { EXPECT_EQ(proxy.GetStencilBits(), 8); }},
      {"Reserved101(1)", [&] { proxy.Reserved101(1); }},
      {"Reserved102(1, 2, 3)", [&] { proxy.Reserved102(1, 2, 3); }},
      {"Reserved103(1)", [&] { proxy.Reserved103(1); }},
      {"Reserved104(1, 2, 3)", [&] { proxy.Reserved104(1, 2, 3); }},
      {"LegacyState105(1)", [&] { proxy.LegacyState105(1); }},
      {"LegacyState106(1, 2)", [&] { proxy.LegacyState106(1, 2); }},
      {"LegacyState107(1)", [&] { proxy.LegacyState107(1); }},
      {"LegacyState108(1, 0.5)", [&] { proxy.LegacyState108(1, 0.5f); }},
      {"GetShaderExtension()", [&] { EXPECT_STREQ(proxy.GetShaderExtension(), ".hlsl11"); }},
      {"CreatePixelEffect(-, 0)", [&] { EXPECT_NE(proxy.CreatePixelEffect(nullptr, 0), nullptr); }},
      {"CreateExtraEffect(null, null)", [&] { EXPECT_EQ(proxy.CreateExtraEffect(nullptr, nullptr), nullptr); }},
      {"FreeEffect(null)", [&] { proxy.FreeEffect(nullptr); }},
      {"FreeEffectPair(null)", [&] { proxy.FreeEffectPair(nullptr); }},
      {"SetRenderState(60, 1)", [&] { proxy.SetRenderState(60, 1); }},
      {"SetTextureStageState(0, 1, 2)", [&] { proxy.SetTextureStageState(0, 1, 2); }},
      {"SetSamplerState()", [&] { proxy.SetSamplerState(); }},
  };
  std::set<unsigned> lines;
  for (size_t i = 0; i < refused.size(); ++i) {
    // Cleared for each slot so that the comparison below proves exactly one driver call, made
    // before any replay.
    driver.ClearCalls();
    refused[i].make();
    EXPECT_EQ(driver.Calls(), std::vector<std::string>{refused[i].call});
    // An assertion that ends the test, because the next checks index the reports with i.
    ASSERT_EQ(reports.files.size(), i + 1) << refused[i].call;
    EXPECT_EQ(reports.files[i], "gkgl_proxy.func");
    EXPECT_EQ(reports.expressions[i], "false");
    lines.insert(reports.lines[i]);
  }
  // The set drops duplicates, so two slots that reported the same line would make it smaller than
  // the table.
  EXPECT_EQ(lines.size(), refused.size());  // each slot names its own line
  // A refused call must not be recorded too, or the driver would carry it out twice.
  EXPECT_TRUE(Replayed().empty());
}

TEST_F(BoundProxy, TheModelStackCopyFollowsTheDriversRules) {
  Matrix4 top;
  const Matrix4 identity = Matrix4::Identity();
  proxy.PopMatrix();  // at the first level: unchanged
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(std::memcmp(&top, &identity, sizeof top), 0);

  const Float3 t{1, 2, 3};
  proxy.PushMatrix();
  proxy.Translate(&t);
  proxy.GetModelMatrix(&top);
  // The translation sits in the last column: m[0][3] is x and m[2][3] is z.
  EXPECT_EQ(top.m[0][3], 1.0f);
  EXPECT_EQ(top.m[2][3], 3.0f);
  proxy.PopMatrix();
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(top.m[0][3], 0.0f);

  // A quarter turn about z by angle turns x towards y; the same turn given
  // as a quaternion turns the other way (the driver's conventions).
  const Float3 z{0, 0, 2};  // normalised before use
  // The angle is pi/2, so its sine, 1, lands in m[1][0] and its negative in m[0][1]. The axis has
  // length 2 to prove the normalising.
  proxy.Rotate(1.5707964f, &z);
  proxy.GetModelMatrix(&top);
  EXPECT_NEAR(top.m[1][0], 1.0f, 1e-6);
  EXPECT_NEAR(top.m[0][1], -1.0f, 1e-6);
  proxy.LoadIdentity();
  // A quaternion holds the sine and cosine of half the angle, both 0.7071 at 45 degrees, so this
  // is also a quarter turn about z.
  const Quat q{0, 0, 0.70710677f, 0.70710677f};
  proxy.RotateQuaternion(&q);
  proxy.GetModelMatrix(&top);
  EXPECT_NEAR(top.m[1][0], -1.0f, 1e-6);
  proxy.LoadIdentity();
  const Float3 s{2, 3, 4};
  proxy.Translate(&t);
  proxy.Scale(&s);
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(top.m[0][0], 2.0f);
  EXPECT_EQ(top.m[2][2], 4.0f);
  // The scale is applied to the right of what is already on the stack. Applied from the left it
  // would have turned the translation's x into 1 x 2 = 2.
  EXPECT_EQ(top.m[0][3], 1.0f);  // the translation stays

  // Another stack selected: the copy stays; a stack beyond the last is
  // ignored as the driver ignores it.
  proxy.SelectMatrixStack(0);
  proxy.LoadIdentity();
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(top.m[0][0], 2.0f);
  // As 9 is ignored, it is -1 that selects the model stack again, which is why the LoadIdentity
  // that follows reaches the copy this time.
  proxy.SelectMatrixStack(-1);
  proxy.SelectMatrixStack(9);
  proxy.LoadIdentity();
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(top.m[0][0], 1.0f);
  // A push beyond the eight levels of the copy keeps the top.
  for (int i = 0; i < 10; ++i) proxy.PushMatrix();
  proxy.Translate(&t);
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(top.m[0][3], 1.0f);
  // Every call that changes or selects a stack is recorded, including the pop at the first level,
  // the selection of stack 9 and the pushes beyond the copy's depth. The limits apply to the copy
  // alone and the driver applies its own. The ten pushes account for 10 of the 26; the
  // GetModelMatrix calls add nothing.
  EXPECT_EQ(Replayed().size(), 26u);
}

TEST_F(BoundProxy, SetLookAtKeepsTheCameraAndResetsTheStackSelection) {
  AssertCapture reports;
  const Float3 eye{1, 2, 3}, forward{0, 0, 1}, up{0, 1, 0};
  // Another stack is selected first so that the translation further down can show SetLookAt
  // putting the selection back.
  proxy.SelectMatrixStack(1);
  proxy.SetLookAt(2, &eye, &forward, &up);
  EXPECT_EQ(driver.CallsNamed("MakeLookAtMatrix"),
            std::vector<std::string>{"MakeLookAtMatrix((1 2 3), (0 0 1), (0 1 0))"});
  Float3 e, f, u;
  proxy.GetLookAt(2, &e, &f, &u);
  EXPECT_EQ(e.z, 3.0f);
  EXPECT_EQ(f.z, 1.0f);
  EXPECT_EQ(u.y, 1.0f);
  // Each output may be null when the caller does not want that vector.
  proxy.GetLookAt(2, nullptr, nullptr, nullptr);
  Matrix4 view, expected;
  driver.MakeLookAtMatrix(&expected, &eye, &forward, &up);
  proxy.GetViewMatrix(2, &view);
  EXPECT_EQ(std::memcmp(&view, &expected, sizeof view), 0);
  const Float3 t{5, 0, 0};
  proxy.Translate(&t);  // the model stack is selected again
  Matrix4 top;
  proxy.GetModelMatrix(&top);
  EXPECT_EQ(top.m[0][3], 5.0f);

  proxy.SetLookAt(0, nullptr, &forward, nullptr);
  // Each missing vector is reported by name. The replay below shows that this second SetLookAt was
  // not recorded.
  EXPECT_EQ(reports.expressions, (std::vector<std::string>{"pos!=NULL", "_up!=NULL"}));
  const auto replayed = Replayed();
  EXPECT_EQ(replayed, (std::vector<std::string>{"SelectMatrixStack(1)", "SetLookAt(2, (1 2 3), (0 0 1), (0 1 0))",
                                                "Translate((5 0 0))"}));
}

TEST_F(BoundProxy, AnsweredStateNeedsNoDriver) {
  const float fog[4] = {0.5f, 0.25f, 0.125f, 1};
  proxy.SetFogColor(fog);
  proxy.EnableFog(1);
  proxy.SetAmbientColor(0.1f, 0.2f, 0.3f);
  proxy.SetScissor(0.1f, 0.2f, 0.3f, 0.4f);
  proxy.SetViewportOrigin(7, 8);
  // Drops whatever the setters may have asked of the driver, so the check for no calls covers the
  // getters alone.
  driver.ClearCalls();
  float out[4] = {};
  proxy.GetFogColor(out);
  EXPECT_EQ(out[1], 0.25f);
  EXPECT_EQ(proxy.IsFogEnabled(), 1);
  EXPECT_EQ(proxy.GetOption(0), 0);  // fog is not option 0
  proxy.GetScissor(out);
  EXPECT_EQ(out[3], 0.4f);
  float r, g, b, x, y;
  proxy.GetAmbientColor(&r, &g, &b);
  EXPECT_EQ(g, 0.2f);
  proxy.GetViewportOrigin(&x, &y);
  EXPECT_EQ(y, 8.0f);
  proxy.GetViewport(out);
  // No viewport was set in this test, and its size is a fraction of the render area, so the width
  // of 1 means all of it.
  EXPECT_EQ(out[2], 1.0f);
  proxy.GetViewport(nullptr);
  EXPECT_TRUE(driver.Calls().empty());
  proxy.EnableFog(0);
  EXPECT_EQ(proxy.IsFogEnabled(), 0);
}

TEST_F(BoundProxy, ImmediateGeometryIsCopiedWhenRecorded) {
  // The arrays are sized for three vertices: 3 x 3 position values, 3 x 4 colour values and 3 x 2
  // texture coordinates.
  float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  float colours[12] = {1, 1, 1, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1};
  float texcoords[6] = {0, 0, 1, 0, 0, 1};
  uint16_t indices[3] = {0, 1, 2};
  SuperMaterial material;
  GKPrimitive p;
  p.material = &material;
  p.type = kPrimIndexedTriangleList;
  p.count = 3;
  p.positions = positions;
  p.colours = colours;
  p.texcoords = texcoords;
  p.indexCount = 3;
  p.indices = indices;
  // A second recorder gets the calls directly and supplies the expected text. This has to happen
  // before the arrays are overwritten below, since it describes the values at the time of the
  // call.
  RecordingGKGL direct;
  // Drawing a primitive that has a material makes the proxy record that material first, so the
  // direct form needs this call of its own.
  direct.SetMaterial(&material);
  direct.DrawPrimitive(&p, 4);

  proxy.DrawPrimitive(&p, 4);
  EXPECT_EQ(proxy.GetDrawCount(), 1);
  EXPECT_EQ(proxy.CurrentMaterial(), &material);
  // The caller may reuse its arrays at once.
  std::fill(positions, positions + 9, 9.0f);
  indices[0] = 2;
  EXPECT_EQ(Replayed(), direct.Calls());
}

TEST_F(BoundProxy, DrawVBRecordsTheCountsAndLooseIndices) {
  AssertCapture reports;
  // The handle is returned while the driver has yet to create anything; the creation itself is
  // recorded and appears as the first replayed call. 0x142 is the 322 in its text.
  GKGLVB* vb = proxy.CreateVB(4, 16, 0x142, 0);
  ASSERT_NE(vb, nullptr);
  GKGLIB* ib = proxy.CreateIB(12, 2, 0);
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  GKPrimitive p;
  p.type = kPrimIndexedTriangleList;
  p.count = 4;
  p.indexCount = 6;
  p.indices = indices;
  SuperMaterial material;
  proxy.SetMaterial(&material);
  // Without an index buffer the indices come from the primitive, so their values are part of the
  // record. With one, as in the next call, the record gives only their count, which the expected
  // text shows as "idx 6 -".
  proxy.DrawVB(vb, nullptr, &p, 3);
  proxy.DrawVB(vb, ib, &p, 1);
  proxy.DrawVB(nullptr, ib, &p, 1);  // indices without vertices: refused
  EXPECT_EQ(reports.expressions.size(), 1u);
  float positions[12] = {};
  GKPrimitive strip;
  strip.type = kPrimLineStrip;
  strip.count = 4;
  strip.positions = positions;
  proxy.DrawVB(nullptr, nullptr, &strip, 0);  // immediate geometry
  // Two draws from buffers and one of immediate geometry; the refused draw is not counted.
  EXPECT_EQ(proxy.GetDrawCount(), 3);
  indices[0] = 3;

  RecordingGKGL direct;
  indices[0] = 0;
  direct.DrawVB(direct.CreateVB(4, 16, 0x142, 0), nullptr, &p, 3);
  const auto replayed = Replayed();
  // Two creations, one material and three draws. The refused draw left no command behind.
  ASSERT_EQ(replayed.size(), 6u);
  EXPECT_EQ(replayed[0], "CreateVB(4, 16, 322, 0)");
  EXPECT_EQ(replayed[1], "CreateIB(12, 2, 0)");
  EXPECT_EQ(replayed[3], direct.Calls()[1]);
  EXPECT_EQ(replayed[4], "DrawVB(vb1, ib1, {type 6 count 4 idx 6 -}, 1)");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  // With neither buffer given, DrawVB is recorded as DrawPrimitive.
  EXPECT_EQ(replayed[5].rfind("DrawPrimitive({type 2 count 4", 0), 0u);
  proxy.BeginScene();
  EXPECT_EQ(proxy.GetDrawCount(), 0);
  proxy.FreeVB(vb);
  proxy.FreeIB(ib);
}

TEST_F(BoundProxy, MaterialsAndCountsAreAnswered) {
  // A null material is refused with -1 and not recorded; the replay further down starts with the
  // one real material.
  EXPECT_EQ(proxy.SetMaterial(nullptr), -1);
  SuperMaterial m;
  EXPECT_EQ(proxy.SetMaterial(&m), 0);
  driver.Answer("GetTriangleCount", int64_t{42});
  driver.Answer("GetVertexCount", int64_t{99});
  proxy.BeginScene();
  proxy.EndScene();
  EXPECT_EQ(proxy.Present(), 1);  // records and hands the buffer over
  // The driver has counted 42 triangles, but the proxy learns of it only when the frame is
  // replayed. Until then it answers with what it last fetched.
  EXPECT_EQ(proxy.GetTriangleCount(), 0);
  driver.ClearCalls();
  EXPECT_EQ(proxy.ProcessCommands(), 1);
  // Replaying a present reads both counts from the driver just before the driver's own Present.
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{
                                "SetMaterial({prog null null null tex - - - - - - - - diffuse (1 0.6 0 1) "
                                "ambient (0 0 0 0) specular (0 0 0 1) extra (0 0 0 1) exp 0 illum 0 flags 0})",
                                "BeginScene()", "EndScene()", "GetTriangleCount()", "GetVertexCount()", "Present()"}));
  EXPECT_EQ(proxy.GetTriangleCount(), 42);
  EXPECT_EQ(proxy.GetVertexCount(), 99);
}

TEST_F(BoundProxy, DriverCommandsKeepTheirPointerAndReadValuesAtTheRightTime) {
  int32_t value = 7;
  void* kept = &value;
  void* out = nullptr;
  // Codes 10 and 11 store and fetch one pointer in the proxy itself. They answer 1 and never reach
  // the driver, whereas the recorded codes below answer 0.
  EXPECT_EQ(proxy.DriverCommand(10, kept, nullptr), 1);
  EXPECT_EQ(proxy.DriverCommand(11, &out, nullptr), 1);
  EXPECT_EQ(out, kept);
  EXPECT_EQ(proxy.DriverCommand(10, nullptr, nullptr), 1);
  EXPECT_EQ(proxy.DriverCommand(11, &out, nullptr), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(proxy.DriverCommand(11, nullptr, nullptr), 1);

  // Code 0 takes its value now; codes 12 and the like read it at replay.
  void* later = nullptr;
  // The 7 is copied into the record, so changing the variable to 8 afterwards does not alter what
  // the driver sees.
  EXPECT_EQ(proxy.DriverCommand(0, &value, nullptr), 0);
  value = 8;
  // The record for code 12 holds the address of the variable and reads it at replay, by which time
  // it points to value. Code 15 passes the address itself on, so the driver gets &later. The
  // variable must therefore outlive the replay.
  EXPECT_EQ(proxy.DriverCommand(12, &later, nullptr), 0);
  EXPECT_EQ(proxy.DriverCommand(15, &later, nullptr), 0);
  EXPECT_EQ(proxy.DriverCommand(0, nullptr, nullptr), 0);
  later = &value;
  EXPECT_TRUE(driver.Calls().empty());
  const auto replayed = Replayed();
  EXPECT_EQ(replayed, (std::vector<std::string>{
                          "DriverCommand(0, *7, null)", "DriverCommand(12, " + driver.NameOf(&value) + ", null)",
                          "DriverCommand(15, " + driver.NameOf(&later) + ", null)", "DriverCommand(0, null, null)"}));
}

TEST_F(BoundProxy, DriverCommandThreeHandsTheBufferOver) {
  proxy.EndScene();
  EXPECT_EQ(proxy.DriverCommand(3, nullptr, nullptr), 0);
  EXPECT_EQ(proxy.RecordIndex(), 1u);
  EXPECT_EQ(proxy.ProcessCommands(), 1);
  // Code 3 acts as a flush at recording time and leaves no command of its own, so the driver sees
  // only the EndScene.
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"EndScene()"});
}

TEST_F(BoundProxy, QuitFromThePumpStopsInput) {
  // Pumping and input go to the driver at once, as the caller needs their results.
  EXPECT_EQ(proxy.PumpMessages(0), 1);
  EXPECT_EQ(proxy.ProcessInput(5), 1);
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"PumpMessages(0)", "ProcessInput(5)"}));
  driver.Answer("PumpMessages", int64_t{0});
  EXPECT_EQ(proxy.PumpMessages(0), 0);
  // A zero from the pump is remembered, and from then on ProcessInput answers 0 without asking the
  // driver.
  EXPECT_TRUE(proxy.QuitRequested());
  driver.ClearCalls();
  EXPECT_EQ(proxy.ProcessInput(5), 0);
  EXPECT_TRUE(driver.Calls().empty());
}

TEST_F(BoundProxy, PendingDeviceWorkRunsOnTheGameThreadsNextInput) {
  Supervisor supervisor;
  // The global points to a local object during the test and has to be put back before that object
  // is destroyed.
  Supervisor* previous = g_supervisor;
  g_supervisor = &supervisor;
  int reloads = 0;
  // A lambda without captures converts to a plain function pointer, so the counter has to travel
  // through the data argument.
  supervisor.SetReloadCallback([](void* data) { ++*static_cast<int*>(data); }, &reloads);

  proxy.SetOption(14, 1);
  driver.Answer("GetOption(4)", int64_t{1});
  // These two calls only leave a note. The reload and the callback run inside the next
  // ProcessInput, which also clears the notes so that a second call does nothing more.
  proxy.SetDeviceResetPending();
  proxy.SetReloadedPending();
  EXPECT_EQ(proxy.ProcessInput(0), 1);
  EXPECT_EQ(supervisor.ReloadAllCount(), 1);
  EXPECT_EQ(reloads, 1);
  // Option 4 was off when the proxy was bound. Seeing it now proves that the options were fetched
  // anew rather than merged into the old copy.
  EXPECT_NE(proxy.GetOption(4), 0);   // the state was read again
  EXPECT_EQ(proxy.GetOption(14), 0);  // and flags the driver does not report were cleared
  EXPECT_EQ(proxy.ProcessInput(0), 1);
  EXPECT_EQ(supervisor.ReloadAllCount(), 1);  // once only
  EXPECT_EQ(reloads, 1);
  g_supervisor = previous;
  proxy.LeaveRecordLock();
}

TEST(GKGLProxyWorkers, AWorkersBufferIsReplayedInPlace) {
  RecordingGKGL driver;
  GKGL_Proxy main, worker;
  main.SetRealDriver(&driver);
  worker.SetRealDriver(&driver);
  worker.SetClearStencil(2);
  // The worker's buffer has to be handed over before the main proxy's replay gets to it.
  worker.Flush();
  main.SetClearStencil(1);
  // Records a single command that replays the worker's buffer at this point, which places its 2
  // between the main proxy's 1 and 3 although it was recorded before both.
  main.RecordReplayOf(&worker);
  main.SetClearStencil(3);
  ReplayAll(main);
  EXPECT_EQ(driver.Calls(),
            (std::vector<std::string>{"SetClearStencil(1)", "SetClearStencil(2)", "SetClearStencil(3)"}));
  // The nested replay frees the worker's buffer and moves its replay index on, just as
  // ProcessCommands does for a proxy's own buffers.
  EXPECT_TRUE(worker.FreeEvent(0).IsSet());
  EXPECT_EQ(worker.ReplayIndex(), 1u);
  // An empty worker buffer replays as nothing and stays where it is.
  EXPECT_EQ(worker.ReplayCommands(&driver), 1);
  EXPECT_EQ(worker.ReplayIndex(), 1u);
  worker.LeaveRecordLock();
  main.LeaveRecordLock();
}

}  // namespace
