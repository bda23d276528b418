// Screen rectangles as the driver receives them: one 2-D strip in
// render-target pixels with an unnamed material, for the plain colour fill
// and for the picture widget's texture rectangle tinted by its colour.
#include "gk/supervisor/filledrect.h"

#include "gk/widgets/gkicon.h"
#include "tests/gk/supervisor/cachefixture.h"
#include "tests/gk/supervisor/proxyfixture.h"
#include "tests/support/capturedlog.h"
#include "tests/support/recordinggkgl/recordingformat.h"

namespace supervisortest {
namespace {

using kestest::recordingformat::Digest;
using kestest::recordingformat::Floats;

class ScreenRects : public CacheTest {
 protected:
  void SetUp() override { Make(); }

  // A driver texture of the recorder, unnamed, as the frame targets are made.
  SuperTexture* Target() {
    GImage image;
    image.bitsPerPixel = 24;
    image.shift = 2;
    image.width = 64;
    image.height = 32;
    image.format = GIMAGE_888;
    SuperTexture* texture = supervisor->CreateTextureFromImage(&image, 0x12, nullptr, &gl);
    EXPECT_NE(texture, nullptr);
    gl.ClearCalls();
    return texture;
  }

  // The three lines one rectangle draws: its material, the strip of
  // top-left, top-right, bottom-left, bottom-right corners, and the material
  // taken back.
  // The picture widget gives its colour through the material alone.
  std::vector<std::string> Expected(const std::string& texture, float x, float y, float w, float h, const float* rgba,
                                    const float* uv, uint32_t flags, bool vertexColours = true) {
    const float positions[12] = {x, y, 0, x + w, y, 0, x, y + h, 0, x + w, y + h, 0};
    const float texcoords[8] = {uv[0], uv[1], uv[2], uv[1], uv[0], uv[3], uv[2], uv[3]};
    float colours[16];
    for (int v = 0; v < 4; ++v)
      for (int i = 0; i < 4; ++i) colours[4 * v + i] = rgba[i];
    return {"SetMaterial({prog null null null tex " + texture + " - - - - - - - diffuse " + Floats(rgba, 4) +
                " ambient (0 0 0 0) specular (0 0 0 1) extra (0 0 0 1) exp 0 illum 0 flags " + std::to_string(flags) +
                "})",
            "DrawPrimitive({type " + std::to_string(kPrimTriangleStrip | kPrimScreenSpace) + " count 4 pos " +
                Digest(positions, sizeof positions) + " col " + (vertexColours ? Digest(colours, sizeof colours) : std::string("-")) + " tex " +
                Digest(texcoords, sizeof texcoords) + " nrm -}, 1)",
            "SetMaterial(null)"};
  }
};

TEST_F(ScreenRects, APictureDrawsItsTextureRectangleTintedAtItsPlaceAndSize) {
  SuperTexture* target = Target();
  const std::string name = gl.NameOf(target->handle);
  const float whole[4] = {0, 0, 1, 1};
  const float flipped[4] = {0, 1, 1, 0};
  const float white[4] = {1, 1, 1, 1};
  const float tint[4] = {1, 0.5f, 0.25f, 0.75f};
  struct Case {
    const char* what;
    const float* uv;
    const float* colour;
    int32_t property71;  // 0: not set
    uint32_t flags;
  };
  const Case cases[] = {
      {"the frame icon: opaque, no depth", whole, white, 0, 12},
      {"upside down for a driver that keeps targets so", flipped, white, 0, 12},
      // A translucent tint blends only when the picture's material says so.
      {"tinted, alpha blended through property 71", whole, tint, 33, 45},
      {"tinted in the default mode", whole, tint, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GKIcon icon;
    icon.SetTexture(target);
    icon.SetTextureRect(c.uv[0], c.uv[1], c.uv[2], c.uv[3]);
    icon.SetColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
    if (c.property71) icon.SetProperty(WNDPROP_BLENDMODE, &c.property71);
    icon.SetSize(1280, 720);
    icon.SetPosition(0, 152);
    gl.ClearCalls();
    icon.Draw(&gl);
    EXPECT_EQ(gl.Calls(), Expected(name, 0, 152, 1280, 720, c.colour, c.uv, c.flags, false));
  }
  supervisor->ReleaseTexture(target);
}

TEST_F(ScreenRects, AnUntexturedPictureDrawsItsColourAsTheBlackFadeNeeds) {
  // The fade: the frame target's size at 0, 0, black with the fade's alpha,
  // alpha blended through its property 71.
  GKIcon fade;
  fade.SetSize(1920, 1080);
  fade.SetPosition(0, 0);
  const int32_t alphaBlend = 33;
  fade.SetProperty(WNDPROP_BLENDMODE, &alphaBlend);
  const float whole[4] = {0, 0, 1, 1};
  const float half[4] = {0, 0, 0, 0.5f};
  fade.SetColor(0, 0, 0, 0.5f);
  fade.Draw(nullptr);  // the supervisor's driver
  EXPECT_EQ(gl.Calls(), Expected("-", 0, 0, 1920, 1080, half, whole, 45, false));

  // Fully clear in that mode: nothing at all; premultiplied still draws.
  gl.ClearCalls();
  fade.SetColor(0, 0, 0, 0);
  fade.Draw(&gl);
  EXPECT_TRUE(gl.Calls().empty());
  const int32_t premultiplied = static_cast<int32_t>(kMaterialBlend | kMaterialPremultipliedBlend);
  fade.SetProperty(WNDPROP_BLENDMODE, &premultiplied);
  fade.Draw(&gl);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);
}

TEST_F(ScreenRects, NothingIsDrawnWithoutSizeDriverOrDriverTexture) {
  SuperTexture* target = Target();
  GKIcon icon;
  icon.SetTexture(target);
  icon.SetSize(0, 0);
  icon.Draw(&gl);
  icon.SetSize(100, 0);
  icon.Draw(&gl);
  icon.SetSize(100, 100);
  // A render target that lost its driver texture (a device reset) shows
  // nothing rather than a white rectangle over the window.
  GKGLTexture* handle = target->handle;
  target->handle = nullptr;
  icon.Draw(&gl);
  EXPECT_TRUE(gl.Calls().empty());
  target->handle = handle;
  icon.Draw(&gl);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);

  // No driver at all.
  supervisor->SetGraphicsDriver(nullptr);
  gl.ClearCalls();
  icon.Draw(nullptr);
  const float red[4] = {1, 0, 0, 1};
  DrawFilledRect(nullptr, 0, 0, 10, 10, red);
  EXPECT_TRUE(gl.Calls().empty());
  supervisor->SetGraphicsDriver(&gl);
  supervisor->ReleaseTexture(target);
}

// Through the recording proxy a picture's texture exists at once, and the
// driver makes it (or refuses it) only when the creation is replayed. A
// picture whose texture the driver refused draws nothing from then on, and
// is named in the log once; what was recorded before the refusal was known
// reaches the driver with no texture behind the picture. Both ways a
// picture reaches the screen: a screen rectangle and the picture widget.
TEST_F(ScreenRects, APictureTheDriverRefusedDrawsNothingOnceKnownAndIsNamedOnce) {
  struct Case {
    const char* what;
    void (*draw)(GKGL* gl, SuperTexture* texture);
  };
  const Case cases[] = {
      {"screen rectangle",
       [](GKGL* gl, SuperTexture* texture) {
         static const float colour[4] = {1, 1, 1, 1};
         ScreenRect rect;
         rect.width = rect.height = 100;
         rect.rgba = colour;
         rect.texture = texture;
         DrawScreenRect(gl, rect);
       }},
      {"picture widget",
       [](GKGL* gl, SuperTexture* texture) {
         // A record of no cache: the widget's release of it is refused.
         GKIcon icon;
         icon.SetTexture(texture);
         icon.SetSize(100, 100);
         icon.Draw(gl);
         icon.SetTexture(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GKGL_Proxy proxy;
    BindProxy(proxy, gl);
    gl.Answer("CreateTexture", static_cast<void*>(nullptr));
    GImage image;
    FillImage(image, 4, 4);
    // Each case its own name: a name is logged once for the run.
    std::string name = std::string("images/refused by the ") + c.what + ".dds";
    SuperTexture picture;
    picture.name = name.data();
    picture.handle = proxy.CreateTexture(&image, 0);
    ASSERT_NE(picture.handle, nullptr);
    auto drawnAndReplayed = [&](SuperTexture* texture) {
      c.draw(&proxy, texture);
      gl.ClearCalls();
      ReplayAll(proxy);
      return gl.Count("DrawPrimitive");
    };
    kestest::CapturedLog log;
    EXPECT_EQ(drawnAndReplayed(&picture), 1u);  // recorded before the creation was replayed
    EXPECT_TRUE(proxy.TextureRefused(picture.handle));
    EXPECT_EQ(drawnAndReplayed(&picture), 0u);
    EXPECT_EQ(drawnAndReplayed(&picture), 0u);
    EXPECT_EQ(log.text, "Picture \"" + name + "\" is not shown: it cannot be read, or the graphics driver refused it\n");

    // A texture the driver did make draws on.
    gl.ClearAnswers();
    SuperTexture made;
    made.handle = proxy.CreateTexture(&image, 0);
    EXPECT_EQ(drawnAndReplayed(&made), 1u);
    EXPECT_FALSE(proxy.TextureRefused(made.handle));
    EXPECT_EQ(drawnAndReplayed(&made), 1u);
    proxy.FreeTexture(picture.handle);
    proxy.FreeTexture(made.handle);
    ReplayAll(proxy);
  }
}

TEST_F(ScreenRects, AFilledRectangleIsOpaqueOrBlendedByItsAlpha) {
  const float whole[4] = {0, 0, 1, 1};
  const float opaque[4] = {0.25f, 0.5f, 1, 1};
  const float translucent[4] = {0.25f, 0.5f, 1, 0.5f};
  DrawFilledRect(&gl, 5, 6, 7, 8, opaque);
  DrawFilledRect(&gl, 5, 6, 7, 8, translucent);
  std::vector<std::string> want = Expected("-", 5, 6, 7, 8, opaque, whole, 12);
  const std::vector<std::string> blended = Expected("-", 5, 6, 7, 8, translucent, whole, 45);
  want.insert(want.end(), blended.begin(), blended.end());
  EXPECT_EQ(gl.Calls(), want);
}

}  // namespace
}  // namespace supervisortest
