// The recording proxy's own objects: texture records, buffers with their
// staging, materials, effect proxies and hardware-light copies, and the
// deferred release of what a replayed buffer still used.
#include "gk/supervisor/gkgl_proxyobjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "tests/gk/supervisor/proxyfixture.h"
#include "tests/gk/supervisor/reports.h"
#include "tests/support/recordinggkgl/recordingformat.h"

namespace {

using kestest::RecordingGKGL;
using kestest::recordingformat::Digest;
using supervisortest::AssertCapture;
using supervisortest::BoundProxy;
using supervisortest::ReplayAll;

// Keeps the matching lines in their order, so an index into the result is the n-th call of that
// kind. A line shorter than the prefix does not match.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// --- Buffers.

TEST_F(BoundProxy, BufferLocksHandOutAStagingBlockForARangeInsideTheBuffer) {
  GKGLVB* vb = proxy.CreateVB(250, 4, 0x2, 0);  // 1000 bytes
  GKGLIB* ib = proxy.CreateIB(12, 2, 0);
  GKGLCB* cb = proxy.CreateCB(64, 0);
  ASSERT_TRUE(vb && ib && cb);
  // GetCount answers the third argument of CreateVB, not the 250 vertices.
  EXPECT_EQ(vb->GetCount(), 0x2);
  void* out = nullptr;
  struct Case {
    uint32_t offset, size;
    int32_t answer;
  };
  // A range may end exactly at the buffer's end (996 + 4 = 1000) but not pass it (996 + 8 = 1004),
  // and an offset of 1000 is refused even for no bytes. Size 0 means the whole buffer only at
  // offset 0, so 500 with 0 is refused. The row 0, 0 has to stay last, because the memset below
  // writes 1000 bytes through the pointer it leaves in out.
  const Case vbCases[] = {{1000, 0, 0}, {1000, 4, 0}, {0, 1001, 0}, {996, 8, 0}, {500, 0, 0}, {996, 4, 1}, {0, 0, 1}};
  for (const Case& c : vbCases) {
    EXPECT_EQ(vb->Lock(c.offset, c.size, &out, 0), c.answer) << c.offset << " " << c.size;
  }
  // The last lock, 0 and 0, handed out the whole buffer's 1000 bytes.
  std::memset(out, 7, 1000);
  // A lock without a place for the pointer is refused and leaves the earlier lock standing: the
  // Unlock below still uploads all 1000 bytes.
  EXPECT_EQ(vb->Lock(0, 4, nullptr, 0), 0);
  // The first argument of CreateIB is a size in bytes, so 13 is one too many and 4 + 10 = 14
  // passes the end of 12.
  EXPECT_EQ(ib->Lock(0, 13, &out, 0), 0);
  EXPECT_EQ(ib->Lock(4, 10, &out, 0), 0);
  EXPECT_EQ(cb->Lock(0, 65, &out, 0), 0);
  EXPECT_EQ(cb->Lock(16, 16, &out, 3), 1);
  std::memset(out, 1, 16);
  EXPECT_EQ(vb->Unlock(), 1);
  EXPECT_EQ(cb->Unlock(), 1);
  // Without a lock there is nothing to upload.
  EXPECT_EQ(ib->Unlock(), 1);
  // The first Unlock ended the lock, so a second one still answers 1 but adds no further upload to
  // the stream.
  EXPECT_EQ(cb->Unlock(), 1);
  const std::vector<uint8_t> sevens(1000, 7), ones(16, 1);
  // Lock and Unlock reach the driver as a pair at the place of the Unlock: cb was locked before vb
  // was unlocked, yet vb's pair comes first. The refused locks leave no line, and neither does the
  // lock of 996, 4, which the later lock of the whole buffer replaced.
  EXPECT_EQ(Replayed(), (std::vector<std::string>{"CreateVB(250, 4, 2, 0)", "CreateIB(12, 2, 0)", "CreateCB(64, 0)",
                                                  "vb1.Lock(0, 1000, 0)", "vb1.Unlock() " + Digest(sevens.data(), 1000),
                                                  "cb1.Lock(16, 16, 3)", "cb1.Unlock() " + Digest(ones.data(), 16)}));
  proxy.FreeVB(vb);
  proxy.FreeIB(ib);
  proxy.FreeCB(cb);
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, ABufferMadeAndFreedInOneFrameGoesWhenItsCommandBufferComesBack) {
  // A count or size of zero answers null at once, without waiting for the driver's opinion.
  EXPECT_EQ(proxy.CreateVB(0, 16, 0, 0), nullptr);
  EXPECT_EQ(proxy.CreateVB(4, 0, 0, 0), nullptr);
  EXPECT_EQ(proxy.CreateIB(0, 2, 0), nullptr);
  EXPECT_EQ(proxy.CreateCB(0, 0), nullptr);
  EXPECT_EQ(proxy.RecordIndex(), 0u);
  EXPECT_EQ(proxy.Buffer(0).m_used, 0u);  // nothing recorded for them

  GKGLVB* vb = proxy.CreateVB(4, 16, 0x142, 1);
  void* out = nullptr;
  // Offset 0 and size 0 lock the whole buffer, 4 * 16 = 64 bytes, which the driver later sees as
  // Lock(0, 64, 0).
  ASSERT_EQ(vb->Lock(0, 0, &out, 0), 1);
  std::memset(out, 3, 64);
  vb->Unlock();
  proxy.FreeVB(vb);
  proxy.FreeVB(nullptr);
  EXPECT_TRUE(driver.Calls().empty());      // the driver sees nothing yet
  EXPECT_EQ(proxy.PendingReleases(0), 2u);  // the staging block and the object
  // Flush hands buffer 0 over and moves the recorder on to buffer 1. The test then plays the
  // replaying thread itself: ProcessCommands answers 1 because a filled buffer was waiting.
  proxy.Flush();
  EXPECT_EQ(proxy.ProcessCommands(), 1);
  const std::vector<uint8_t> threes(64, 3);
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"CreateVB(4, 16, 322, 1)", "vb1.Lock(0, 64, 0)",
                                                      "vb1.Unlock() " + Digest(threes.data(), 64), "FreeVB(vb1)"}));
  // Replayed, but the recorder has not come back to that buffer yet.
  EXPECT_EQ(proxy.PendingReleases(0), 2u);
  // This command lands in buffer 1, so the next Flush has something to hand over as the recorder
  // turns round. Releases are tied to the recorder's return to a buffer, not to the end of its
  // replay, which is why the count was still 2 above.
  proxy.SetClearStencil(1);
  proxy.Flush();  // back to buffer 0: what its replay left behind is released
  EXPECT_EQ(proxy.RecordIndex(), 0u);
  EXPECT_EQ(proxy.PendingReleases(0), 0u);
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, BuffersTheDriverCouldNotMakeAreSkippedOrKeptAsCopies) {
  // The driver will refuse the index buffer, but only on replay. CreateIB has long answered by
  // then, so the game holds a usable object and may lock, fill and draw with it as usual.
  driver.Answer("CreateIB", static_cast<void*>(nullptr));
  GKGLVB* vb = proxy.CreateVB(4, 16, 0x142, 0);
  GKGLIB* ib = proxy.CreateIB(12, 2, 0);
  uint16_t* indices = nullptr;
  // Bytes 4 to 11 are the last four of the six 16-bit indices; the first two are never written and
  // stay 0 in the copy.
  ASSERT_EQ(ib->Lock(4, 8, reinterpret_cast<void**>(&indices), 0), 1);
  const uint16_t tail[4] = {2, 2, 1, 3};
  std::memcpy(indices, tail, 8);
  ib->Unlock();
  GKPrimitive p;
  p.type = kPrimIndexedTriangleList;
  p.count = 4;
  p.indexCount = 9;  // more than the buffer holds
  SuperMaterial material;
  proxy.SetMaterial(&material);
  proxy.DrawVB(vb, ib, &p, 1);
  // The copy keeps the whole buffer with the upload at its offset, and the
  // draw reads no more of it than it holds.
  const uint16_t copy[6] = {0, 0, 2, 2, 1, 3};
  const auto replayed = Replayed();
  // The driver gets null for the index buffer and the indices through the primitive instead. Of
  // the 9 asked for, 12 bytes / 2 = 6 are passed on.
  EXPECT_EQ(Starting(replayed, "DrawVB"),
            std::vector<std::string>{"DrawVB(vb1, null, {type 6 count 4 idx 6 " + Digest(copy, 12) + "}, 1)"});
  // The upload to the missing index buffer is dropped on replay: neither its Lock nor its Unlock
  // is called on the driver.
  EXPECT_TRUE(Starting(replayed, "ib").empty());

  // Vertices have no such fallback: a draw whose vertex buffer the driver could not make is left
  // out of the replay altogether.
  driver.Answer("CreateVB", static_cast<void*>(nullptr));
  GKGLVB* missing = proxy.CreateVB(4, 16, 0x142, 0);
  proxy.DrawVB(missing, nullptr, &p, 1);
  // Draws are counted as they are recorded, so the one that the replay will skip counts too.
  EXPECT_EQ(proxy.GetDrawCount(), 2);
  EXPECT_TRUE(Starting(Replayed(), "DrawVB").empty());
  proxy.FreeVB(vb);
  proxy.FreeVB(missing);
  proxy.FreeIB(ib);
  // The driver frees only what it made.
  EXPECT_EQ(Replayed(), std::vector<std::string>{"FreeVB(vb1)"});
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, DrawVBTakesOnlyTheProxysOwnBuffers) {
  AssertCapture reports;
  RecordingGKGL other;
  // This buffer was made by a driver directly, so it is not one of the proxy's objects although it
  // has the same interface type. The draw and the free are both reported and neither is recorded.
  GKGLVB* foreign = other.CreateVB(4, 16, 0x142, 0);
  GKPrimitive p;
  p.type = kPrimTriangleStrip;
  p.count = 4;
  proxy.DrawVB(foreign, nullptr, &p, 1);
  proxy.FreeVB(foreign);
  EXPECT_EQ(reports.expressions.size(), 2u);
  EXPECT_TRUE(Replayed().empty());
}

// --- Textures.

TEST_F(BoundProxy, CreateTextureMovesThePixelsAndAnswersARecord) {
  GImage image;
  image.width = 64;
  image.height = 32;
  image.format = GIMAGE_8888;
  image.count = 64 * 32 * 4;
  image.ptr = std::calloc(64 * 32, 4);
  // The pixel block changes hands: afterwards the image has no pointer and a count of 0, so the
  // caller has nothing left to free, while width, height and format stay readable.
  GKGLTexture* texture = proxy.CreateTexture(&image, 1);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(image.ptr, nullptr);
  EXPECT_EQ(image.count, 0);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(DriverTextureOf(texture), nullptr);  // until the creation is replayed
  proxy.BindTexture(2, texture);
  proxy.SetTextureFilter(texture, 2, 16);
  proxy.SetTextureFilter(nullptr, 1, 1);  // not recorded
  proxy.SetRenderTarget(texture, 0);
  float w = 0, h = 0;
  // The size comes from the proxy's own record of the texture, so it is right before the driver
  // has made the texture or bound it.
  proxy.GetRenderSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  proxy.SetRenderTarget(nullptr, 0);
  proxy.FreeTexture(texture);
  proxy.FreeTexture(nullptr);
  // The stream refers to the proxy's record, and the driver's texture is looked up in it during
  // replay. That is how commands recorded before tex1 existed can name it, and why the free has to
  // keep its place behind them.
  EXPECT_EQ(Replayed(), (std::vector<std::string>{"CreateTexture(image 64x32 format 5, 1)", "BindTexture(2, tex1)",
                                                  "SetTextureFilter(tex1, 2, 16)", "SetRenderTarget(tex1, 0)",
                                                  "SetRenderTarget(null, 0)", "FreeTexture(tex1)"}));
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, ARenderTargetWithoutPixelsTakesTheRenderSize) {
  GImage image;
  image.format = GIMAGE_888;
  // The image has neither pixels nor a size. The proxy writes the render size of 1024 x 768 into
  // the caller's image before the call returns, and the driver is given that filled-in image.
  GKGLTexture* target = proxy.CreateTexture(&image, kTextureRenderTarget);
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 768);
  GKGLTexture* bare = proxy.CreateTexture(nullptr, kTextureRenderTarget);
  // With no image to write to, the size is kept in the texture's record; binding it as the target
  // makes GetRenderSize show it.
  proxy.SetRenderTarget(bare, 0);
  float w = 0, h = 0;
  proxy.GetRenderSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  // The 64 in these lines is the value of kTextureRenderTarget.
  EXPECT_EQ(Replayed(), (std::vector<std::string>{"CreateTexture(image 1024x768 format 4, 64)",
                                                  "CreateTexture(null, 64)", "SetRenderTarget(tex2, 0)"}));
  EXPECT_NE(DriverTextureOf(target), nullptr);
  proxy.FreeTexture(target);
  proxy.FreeTexture(bare);
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, FreeAllTexturesIsPassedOnAndReported) {
  // The capture has to outlive the replay: recording the call reports nothing, and the assertion
  // fails only when the command is carried out.
  AssertCapture reports;
  proxy.FreeAllTextures();
  EXPECT_TRUE(reports.expressions.empty());
  EXPECT_EQ(Replayed(), std::vector<std::string>{"FreeAllTextures()"});
  EXPECT_EQ(reports.expressions, std::vector<std::string>{"false"});
  proxy.LeaveRecordLock();
}

// --- Materials.

TEST_F(BoundProxy, SetMaterialRecordsACopyWithTheDriverTextures) {
  AssertCapture reports;
  EXPECT_EQ(proxy.SetMaterial(nullptr), -1);
  EXPECT_TRUE(Replayed().empty());

  GKGLTexture* texture = proxy.CreateTexture(nullptr, 0);
  SuperTexture base, unloaded;
  base.handle = texture;
  SuperMaterial m;
  m.textures[kTextureBase] = &base;
  m.textures[kTextureBump] = &unloaded;
  m.flags = 3;
  // The missing bump texture is reported here, while recording, and does not make the call fail.
  EXPECT_EQ(proxy.SetMaterial(&m), 0);
  // A slot whose texture could not be loaded is reported and passed as none.
  EXPECT_EQ(reports.expressions, std::vector<std::string>{"mat->bumpmap ? mat->bumpmap->IsLoaded() : true"});
  m.diffuse[0] = 0.25f;  // the caller's changes after the call are not seen
  m.flags = 5;
  // Only the base slot has a texture; the unloaded bump slot prints as "-" like the unused ones.
  // The flags are 3, from the time of the call, not the 5 set after it.
  const std::string copy =
      "SetMaterial({prog null null null tex tex1 - - - - - - - diffuse (1 0.6 0 1) ambient (0 0 0 0) specular "
      "(0 0 0 1) extra (0 0 0 1) exp 0 illum 0 flags 3})";
  EXPECT_EQ(Replayed(), (std::vector<std::string>{"CreateTexture(null, 0)", copy}));

  // A null material records nothing; the next draw sets its primitive's.
  EXPECT_EQ(proxy.SetMaterial(nullptr), -1);
  float positions[3] = {};
  GKPrimitive p;
  p.type = kPrimPoints;
  p.count = 1;
  p.positions = positions;
  p.material = &m;
  proxy.DrawPrimitive(&p, 1);
  // The draw puts a SetMaterial of its primitive's material in front of itself. That copy is taken
  // at the draw, so the diffuse value of 0.25 written earlier shows up now.
  const auto replayed = Replayed();
  ASSERT_EQ(replayed.size(), 2u);
  EXPECT_NE(replayed[0].find("diffuse (0.25 0.6 0 1)"), std::string::npos);
  EXPECT_EQ(replayed[1].rfind("DrawPrimitive(", 0), 0u);
  proxy.FreeTexture(texture);
  proxy.LeaveRecordLock();
}

// --- Effects.

class EffectProxy : public BoundProxy {
 protected:
  // The real effect is made on the driver directly and only then wrapped, and ClearCalls removes
  // that creation from the log, so the tests see just what passes through the wrapper. The
  // parameter names are set first; "world" is the second, hence index 1.
  EffectProxy() {
    driver.SetEffectParameters({"colour", "world"});
    real = driver.CreateVertexEffect("ab", 2, 0);
    effect = GKGLEffect_Proxy::Create(&proxy, real);
    driver.ClearCalls();
  }
  ~EffectProxy() override { delete effect; }

  GKGLEffect* real;
  GKGLEffect_Proxy* effect;
  GKGLEffectHandle handle{1, -1};
};

TEST_F(EffectProxy, ValuesAreCopiedIntoTheStreamAndReachTheRealEffect) {
  // A null value is refused while recording, since there is nothing to copy into the stream. A
  // null handle is no obstacle: SetFloat2 below is recorded with one and passes it on as null.
  EXPECT_EQ(effect->SetFloat4(&handle, nullptr, &proxy, 0), 0);
  EXPECT_EQ(effect->SetValue(&handle, nullptr, 4, &proxy, 0), 0);
  EXPECT_EQ(proxy.Buffer(0).m_used, 0u);  // nothing recorded

  float v[4] = {1, 2, 3, 4};
  Matrix4 m = Matrix4::Identity();
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The setters share one array of four floats, and each copies just the 4, 3, 2 or 1 it needs.
  EXPECT_EQ(effect->SetFloat4(&handle, v, &proxy, 2), 1);
  EXPECT_EQ(effect->SetFloat3(&handle, v, &proxy, 0), 1);
  EXPECT_EQ(effect->SetFloat2(nullptr, v, &proxy, 0), 1);
  EXPECT_EQ(effect->SetFloat(&handle, v, &proxy, 0), 1);
  EXPECT_EQ(effect->SetMatrix(&handle, &m, &proxy, 0), 1);
  EXPECT_EQ(effect->SetValue(&handle, bytes, 8, &proxy, 3), 1);
  EXPECT_EQ(effect->SetValueArray(&handle, bytes, 4, &proxy, 0), 1);
  // Changing the sources before the replay proves the copy: the driver still receives 1 as the
  // first float and an identity matrix.
  v[0] = 9;
  m.m[0][0] = 9;
  EXPECT_TRUE(driver.Calls().empty());
  EXPECT_EQ(Replayed(),
            (std::vector<std::string>{"fx1.SetFloat4((1 -1), (1 2 3 4), 2)", "fx1.SetFloat3((1 -1), (1 2 3), 0)",
                                      "fx1.SetFloat2(null, (1 2), 0)", "fx1.SetFloat((1 -1), (1), 0)",
                                      "fx1.SetMatrix((1 -1), [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1], 0)",
                                      "fx1.SetValue((1 -1), " + Digest(bytes, 8) + ", 8, 3)",
                                      "fx1.SetValueArray((1 -1), " + Digest(bytes, 4) + ", 4, 0)"}));
  proxy.LeaveRecordLock();
}

TEST_F(EffectProxy, TexturesAndConstantBuffersArePassedAsTheDriversOwn) {
  GKGLTexture* texture = proxy.CreateTexture(nullptr, 0);
  GKGLCB* cb = proxy.CreateCB(64, 0);
  // The answer is set for the call with these arguments, so the 64-byte buffer above is still made
  // and only the 32-byte one fails.
  driver.Answer("CreateCB(32, 0)", static_cast<void*>(nullptr));
  GKGLCB* failed = proxy.CreateCB(32, 0);
  EXPECT_EQ(effect->SetTexture(&handle, texture, 3, &proxy), 1);
  EXPECT_EQ(effect->SelectPass(&handle, cb, &proxy), 1);
  // It answers 1 all the same, because the driver's failure is not known until the replay.
  EXPECT_EQ(effect->SelectPass(&handle, failed, &proxy), 1);  // no real buffer: not passed on
  proxy.BindVertexEffect(effect);
  proxy.BindPixelEffect(nullptr);
  // A wrapper around no effect can be bound; the driver is then given null, just as for a null
  // wrapper.
  GKGLEffect_Proxy empty(nullptr, 0);
  proxy.BindExtraEffect(&empty);
  EXPECT_EQ(empty.SetFloat(&handle, nullptr, &proxy, 0), 0);
  EXPECT_EQ(Replayed(),
            (std::vector<std::string>{"CreateTexture(null, 0)", "CreateCB(64, 0)", "CreateCB(32, 0)",
                                      "fx1.SetTexture((1 -1), tex1, 3)", "fx1.SelectPass((1 -1), cb1)",
                                      "BindVertexEffect(fx1)", "BindPixelEffect(null)", "BindExtraEffect(null)"}));
  proxy.FreeTexture(texture);
  proxy.FreeCB(cb);
  proxy.FreeCB(failed);
  proxy.LeaveRecordLock();
}

TEST_F(EffectProxy, QueriesGoToTheRealEffectAtOnce) {
  GKGLEffectHandle found;
  EXPECT_EQ(effect->GetParameterByName("world", &found), 1);
  EXPECT_EQ(found.index, 1);
  EXPECT_EQ(effect->GetParameterByName("missing", &found), 0);
  // The failed lookup leaves a handle that counts as invalid. The check is answered by the wrapper
  // itself, so it has no line in the driver's log below.
  EXPECT_FALSE(effect->IsValidHandle(&found, &proxy));
  effect->Reserved11(&found);
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"fx1.GetParameterByName(\"world\")",
                                                      "fx1.GetParameterByName(\"missing\")", "fx1.Reserved11()"}));
  GKGLEffect_Proxy empty(nullptr, 1);
  // The handle starts with other numbers to show that a wrapper without an effect overwrites it
  // with an invalid one instead of leaving the old values.
  found = GKGLEffectHandle{3, 3};
  EXPECT_EQ(empty.GetParameterByName("world", &found), 0);
  EXPECT_EQ(found.index, -1);
  EXPECT_FALSE(empty.IsValidHandle(&handle, &proxy));
}

TEST_F(EffectProxy, ASetterGivenTheRealDriverIsReportedAndCallsTheEffectDirectly) {
  AssertCapture reports;
  const float v[4] = {1, 2, 3, 4};
  // The third argument decides the path: given the driver instead of the proxy, the setter reports
  // it, calls the real effect at once and returns its answer, and the stream stays empty.
  EXPECT_EQ(effect->SetFloat4(&handle, v, &driver, 0), 1);
  EXPECT_EQ(reports.expressions.size(), 1u);
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"fx1.SetFloat4((1 -1), (1 2 3 4), 0)"});
  EXPECT_TRUE(Replayed().empty());
}

TEST(GKGLEffectProxy, HandlesAreReadByTheDriversKind) {
  struct Case {
    const char* description;
    int32_t fog;
    GKGLEffectHandle handle;
    bool valid;
  };
  // Which of the handle's two numbers must not be -1 depends on the driver. In these rows the
  // first one counts while fog is off and the second while it is on: {0, -1} turns invalid for the
  // same OpenGL driver once fog is enabled. The description of the first two rows is the
  // exception, using the first number even with fog, and it must match in full, as the last row
  // with " 2" appended shows.
  const Case cases[] = {
      {"Rastermill GKGL driver", 1, {0, -1}, true},   {"Rastermill GKGL driver", 1, {-1, 0}, false},
      {"My DirectX driver", 0, {2, -1}, true},        {"OpenGL driver", 0, {0, -1}, true},
      {"OpenGL driver", 1, {0, -1}, false},           {"OpenGL driver", 1, {-1, 4}, true},
      {"Rastermill GKGL driver 2", 1, {-1, 0}, true},
  };
  for (const Case& c : cases) {
    RecordingGKGL driver;
    driver.SetDescription(c.description);
    GKGL_Proxy proxy;
    supervisortest::BindProxy(proxy, driver);
    proxy.EnableFog(c.fog);
    GKGLEffect* real = driver.CreateVertexEffect("ab", 2, 0);
    GKGLEffect_Proxy* effect = GKGLEffect_Proxy::Create(&proxy, real);
    EXPECT_EQ(effect->IsValidHandle(&c.handle, &proxy), c.valid) << c.description << " fog " << c.fog;
    EXPECT_FALSE(effect->IsValidHandle(nullptr, &proxy));
    delete effect;
    proxy.LeaveRecordLock();
  }
}

// --- Lights.

TEST_F(BoundProxy, LightsTakeTheProxysSlotsAndTheDriverGetsSnapshots) {
  GKLight lights[9];
  // The red value is the light's number, so a replayed line tells which light it came from.
  for (int i = 0; i < 9; ++i) lights[i].m_lightcolor[0] = static_cast<float>(i);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(proxy.AddLight(&lights[i]), i);
  EXPECT_EQ(proxy.AddLight(&lights[8]), -1);
  EXPECT_EQ(proxy.AddLight(nullptr), -1);
  // GetLight returns the game's own object; the snapshots go only to the driver.
  EXPECT_EQ(proxy.GetLight(3), &lights[3]);
  EXPECT_EQ(proxy.GetLight(8), nullptr);
  EXPECT_EQ(proxy.GetLight(-1), nullptr);
  lights[3].m_lightcolor[0] = 30;  // after the add: the driver gets the values of the add
  proxy.RemoveLight(8);
  proxy.RemoveLight(2);
  EXPECT_EQ(proxy.GetLight(2), nullptr);
  proxy.EnableLight(2, 1);  // a free slot: nothing
  proxy.EnableLight(3, 0);
  const auto added = Replayed();
  const auto adds = Starting(added, "AddLight(");
  ASSERT_EQ(adds.size(), 8u);
  EXPECT_NE(adds[3].find("colour (3 0 0)"), std::string::npos) << adds[3];
  // Index 8 follows directly on the eight adds: the removal of slot 8, which does not exist, and
  // the enabling of the freed slot 2 left nothing in the stream.
  EXPECT_EQ(added[8], "RemoveLight(2)");
  EXPECT_EQ(added[9], "EnableLight(3, 0)");

  proxy.RemoveLight(0);
  // Slots 0 and 2 are both free here, and the lower one is taken.
  EXPECT_EQ(proxy.AddLight(&lights[8]), 0);  // the first free slot
  lights[8].m_lightcolor[1] = 0.5f;
  proxy.BeginScene();
  const auto frame = Replayed();
  // The driver's slot 0 was freed; its slot 2 was free before. BeginScene
  // sends the current values of the seven registered lights first.
  ASSERT_EQ(frame.size(), 2u + 7u + 1u);
  EXPECT_EQ(frame[0], "RemoveLight(0)");
  EXPECT_EQ(frame[1].rfind("AddLight({type 0", 0), 0u);
  EXPECT_EQ(frame[2].rfind("SetLight(0, {type 0", 0), 0u);
  EXPECT_NE(frame[2].find("colour (8 0.5 0)"), std::string::npos) << frame[2];
  // The lights are sent in slot order without the empty slot 2, so frame[2], [3] and [4] are slots
  // 0, 1 and 3. Slot 3 now carries the 30 that its snapshot at the add did not have.
  EXPECT_EQ(frame[4].rfind("SetLight(3, {type 0", 0), 0u);
  EXPECT_NE(frame[4].find("colour (30 0 0)"), std::string::npos) << frame[4];
  EXPECT_EQ(frame.back(), "BeginScene()");
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, ALightSnapshotHoldsTheWorldTransformAndTheSpotTerms) {
  GK3DObject parent;
  parent.m_pos = {10, 0, 0};
  // A quarter turn about z. The light's (1, 0, 0) is doubled to (2, 0, 0), turned to (0, -2, 0)
  // and moved by the parent's position to (10, -2, 0). The parent's scale touches the position
  // only: the range stays 50.
  parent.m_orient = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  parent.m_scale = {2, 2, 2};
  parent.m_flags |= GK3DObject::kScaled;
  GKLight spot(2);
  spot.m_parent = &parent;
  spot.m_pos = {1, 0, 0};
  spot.m_lightcolor[0] = 1;
  spot.m_range = 50;
  // The second spot term is the squared cosine of this angle: cos 30 is about 0.866, squared 0.75.
  // The plain light's cone of 0 gives 1.
  spot.m_coneangle = 0.5235988f;  // 30 degrees
  GKLight plain(1);
  ASSERT_EQ(proxy.AddLight(&spot), 0);
  ASSERT_EQ(proxy.AddLight(&plain), 1);
  spot.m_pos = {5, 5, 5};  // moved after the add
  const auto lines = Replayed();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "AddLight({type 2 pos (10 -2 0) orient (0 0 0.707107 0.707107) colour (1 0 0) range 50 falloff (1 0 0) "
            "cone 0.523599 spot (2 0.75)})");
  EXPECT_EQ(lines[1],
            "AddLight({type 1 pos (0 0 0) orient (0 0 0 1) colour (0 0 0) range 100 falloff (1 0 0) cone 0 spot "
            "(0 1)})");
  proxy.LeaveRecordLock();
}

TEST_F(BoundProxy, ALightTheDriverCouldNotTakeIsNotSentAgain) {
  driver.Answer("AddLight", int64_t{-1});
  GKLight light;
  ASSERT_EQ(proxy.AddLight(&light), 0);  // the proxy's slot, whatever the driver answers later
  // These three are recorded with the proxy's slot 0. On replay that slot has no counterpart in
  // the driver, since the add was answered with -1, so they are dropped and the add stays the only
  // call.
  proxy.SetLight(0, &light);
  proxy.EnableLight(0, 1);
  proxy.RemoveLight(0);
  const auto lines = Replayed();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("AddLight(", 0), 0u);
  proxy.LeaveRecordLock();
}

}  // namespace
