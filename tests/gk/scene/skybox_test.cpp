/*
 * Builds sky boxes against a recording graphics layer and checks the six faces, their materials
 * and textures, and the calls made when a box is drawn. A texture list maps six rows to the six
 * faces: a row of one picture gives a named texture, while a row of two is combined into one image
 * whose alpha is the grey of the second picture. The box remembers its list name, which decides
 * whether setting a list does work and lets an update load freed textures again. Textures are
 * counted by references, so faces showing shared cube targets take and give back one each.
 */
#include "gk/scene/skybox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gk/fx/fxinfo.h"
#include "gk/gimage.h"
#include "gk/scene/gkmesh.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "tests/gk/imagefixtures.h"
#include "tests/gk/scene/bodytest.h"
#include "tests/support/recordinggkgl/recordingobjects.h"

namespace {

// "<stem><i><extension>", built by appending (GCC 12 warns falsely on a
// literal plus a temporary string).
std::string PictureName(const char* stem, int i, const char* extension = ".png") {
  std::string name(stem);
  name += std::to_string(i);
  name += extension;
  return name;
}

using bodytest::BodyTest;

class SkyBoxTest : public BodyTest {
 protected:
  // A texture list of rows of one or two words each.
  void AddList(const char* name, const std::vector<std::vector<std::string>>& rows) {
    FXInfoList* list = m_fxinfo.AddList(name);
    for (const auto& row : rows) list->AppendRow(row);
  }
  std::vector<std::vector<std::string>> SixSingles(const std::string& prefix) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 6; ++i)
      rows.push_back({WritePicture(prefix + std::to_string(i) + ".png", 2, 2, uint8_t(40 * i), 0, 0)});
    return rows;
  }
  static SuperMaterial* Face(SkyBox& box, int i) { return box.m_faces[i]->material; }
};

TEST_F(SkyBoxTest, FacesSitOnTheirSidesAtTheHalfSize) {
  SkyBox box(nullptr, 0, 20000);
  // The size is the distance from the centre to a side, so 100 gives a box 200 across and replaces
  // the 20000 given to the constructor.
  box.SetSize(100);
  const float* p = box.m_faces[3]->positions;
  const float expected[12] = {100, 100, 100, 100, 100, -100, 100, -100, 100, 100, -100, -100};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], expected[i]) << i;
  // Every face lies in the plane of its side, with the same texture corners.
  const struct {
    int axis;
    float value;
  } sides[6] = {{1, 100}, {1, -100}, {2, 100}, {0, 100}, {2, -100}, {0, -100}};
  // The row index is the face number: 0 and 1 are the y sides, 2 and 4 the z sides, 3 and 5 the x
  // sides, with the positive side first in each pair.
  for (int f = 0; f < 6; ++f) {
    const GKPrimitive* face = box.m_faces[f];
    EXPECT_EQ(face->type, kPrimTriangleStrip);
    EXPECT_EQ(face->count, 4);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(face->positions[3 * v + sides[f].axis], sides[f].value) << f;
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    EXPECT_EQ(std::memcmp(face->texcoords, uv, sizeof uv), 0) << f;
  }
}

TEST_F(SkyBoxTest, BlendModeSetsFlagsAndThePassThatDrawsIt) {
  const struct {
    int blend;
    uint32_t flags;
    int pass;
  } cases[] = {{0, 12, 0}, {1, 53, 1}, {2, 23, 1}, {3, 8213, 1}, {7, 12, 1}};
  // The pass follows from the blend mode and not from the flags: mode 7 has the flags of mode 0,
  // 12, yet draws in pass 1. Bit 0 of the flags marks a blended face, as in 53 = 32 + 16 + 4 + 1,
  // while 12 = 8 + 4 lacks it.
  for (const auto& c : cases) {
    SkyBox box(nullptr, c.blend, 500);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(Face(box, f)->flags, c.flags) << c.blend;
    // Blended faces are filed as translucent parts of the box mesh.
    EXPECT_EQ(box.m_boxmesh->m_translucentparts.size(), (c.flags & 1) ? 6u : 0u) << c.blend;
    for (int pass = 0; pass < 2; ++pass) {
      m_gl.ClearCalls();
      box.Render(&m_gl, pass);
      EXPECT_EQ(m_gl.Count("PushMatrix"), pass == c.pass ? 1u : 0u) << "blend " << c.blend << " pass " << pass;
    }
  }
}

TEST_F(SkyBoxTest, DrawsAroundTheEyeOfViewTwoWithBothMeshPasses) {
  SkyBox box(nullptr, 0, 500);
  box.m_orientation = {0, 0, 1, 0};
  SetEye({1, 2, 3});
  box.Render(&m_gl, 0);
  const std::vector<std::string> calls =
      CallsOf({"PushMatrix", "LoadIdentity", "Translate", "RotateQuaternion", "PopMatrix", "GetLookAt"});
  // The order matters: the eye is read first, then the identity replaces the current matrix and
  // the box is moved to the eye and turned, so the sky keeps its distance however the eye moves.
  // The pop gives the earlier matrix back to whatever is drawn next.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], "GetLookAt(2)");
  EXPECT_EQ(calls[1], "PushMatrix()");
  EXPECT_EQ(calls[2], "LoadIdentity()");
  EXPECT_EQ(calls[3], "Translate((1 2 3))");
  EXPECT_EQ(calls[4].rfind("RotateQuaternion(", 0), 0u);
  EXPECT_EQ(calls[5], "PopMatrix()");
  // The six opaque faces are drawn between the push and the pop.
  const std::vector<std::string> all = m_gl.Calls();
  size_t push = 0, pop = 0, draws = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "PushMatrix()") push = i;
    if (all[i] == "PopMatrix()") pop = i;
  }
  for (size_t i = push; i < pop; ++i)
    if (all[i].rfind("Draw", 0) == 0) ++draws;
  EXPECT_EQ(draws, 6u);
  // Draw runs both passes: the opaque box draws once.
  m_gl.ClearCalls();
  box.Draw(&m_gl);
  EXPECT_EQ(m_gl.Count("PushMatrix"), 1u);
}

TEST_F(SkyBoxTest, SpecialPassBlackensTheFacesKeepingFaceZerosAlphaThenRestores) {
  SkyBox box(nullptr, 2, 500);
  box.SetColor({0.2f, 0.4f, 0.6f, 0.5f});
  // Blend 2 draws in pass 1, the pass rendered here; option 25 at 1 is what turns the faces black.
  m_gl.SetOption(25, 1);
  m_gl.ClearCalls();
  box.Render(&m_gl, 1);
  const std::vector<std::string> materials = m_gl.CallsNamed("SetMaterial");
  ASSERT_FALSE(materials.empty());
  for (const std::string& line : materials) {
    EXPECT_NE(line.find("0 0 0 0.5"), std::string::npos) << line;
    EXPECT_EQ(line.find("0.2 0.4 0.6"), std::string::npos) << line;
  }
  // The black lasts only while the render runs: the materials belong to the box, so colours left
  // black would show in later draws.
  for (int f = 0; f < 6; ++f) {
    const float* d = Face(box, f)->diffuse;
    EXPECT_FLOAT_EQ(d[0], 0.2f);
    EXPECT_FLOAT_EQ(d[2], 0.6f);
    EXPECT_FLOAT_EQ(d[3], 0.5f);
  }
}

// An image of w x h texels of the given layout, each texel the given bytes.
void FillImage(GImage& image, int32_t format, int32_t shift, int w, int h, std::vector<uint8_t> texel) {
  image.Free();
  image.format = format;
  // The shift is the base-two logarithm of the bytes in a texel: 2 gives 4 bytes and 8 << 2 = 32
  // bits, and texel i starts at byte i << 2. A texel given with fewer bytes is filled up with
  // zeros, so {1} becomes 1, 0, 0, 0.
  image.shift = shift;
  image.bitsPerPixel = 8 << shift;
  image.width = w;
  image.height = h;
  texel.resize(size_t(1) << shift);
  const size_t texels = size_t(w) * size_t(h);
  image.ptr = std::malloc(texels << shift);
  for (size_t i = 0; i < texels; ++i)
    std::memcpy(static_cast<uint8_t*>(image.ptr) + (i << shift), texel.data(), texel.size());
}

// The colour image's texels with, as alpha, the grey of the alpha image's
// texel: the mean of blue, green and red of a four-byte texel, the byte of a
// one-byte luminance texel, the luminance byte of a luminance-alpha one.
// Layouts that hold no grey, and pairs of unequal sizes, give no image.
TEST_F(SkyBoxTest, CombinedImageTakesTheGreyOfTheAlphaImageAsAlpha) {
  // The format decides and not the texel size: palette indices and height values take one byte
  // like grey texels but are refused. The mean drops its fraction, 550 / 3 = 183, and a fourth
  // byte plays no part: 9, 0, 0, 255 gives 3. The 3 x 2 image has as many texels as the 2 x 3 one
  // and is still refused, so width and height must each match.
  const struct {
    const char* what;
    int32_t format, shift, w, h;
    std::vector<uint8_t> texel;
    int alpha;  // -1: refused
  } cases[] = {
      {"colour texels", GIMAGE_888, 2, 2, 3, {100, 200, 250, 7}, 183},  // (100 + 200 + 250) / 3
      {"colour texels with alpha", GIMAGE_8888, 2, 2, 3, {9, 0, 0, 255}, 3},
      {"grey texels", GIMAGE_L8, 0, 2, 3, {77}, 77},
      {"grey texels, the darkest", GIMAGE_L8, 0, 2, 3, {0}, 0},
      {"grey texels, the brightest", GIMAGE_L8, 0, 2, 3, {255}, 255},
      {"grey with alpha", GIMAGE_L8A8, 1, 2, 3, {140, 3}, 140},
      {"palette indices", GIMAGE_8bit, 0, 2, 3, {5}, -1},
      {"16-bit colour", GIMAGE_565, 1, 2, 3, {0xff, 0xff}, -1},
      {"height values", GIMAGE_BUMPU8V8, 0, 2, 3, {60}, -1},
      {"a container's file", GIMAGE_DDS, 2, 2, 3, {1, 2, 3, 4}, -1},
      {"another size", GIMAGE_888, 2, 3, 2, {1, 1, 1, 1}, -1},
      {"another size, grey", GIMAGE_L8, 0, 2, 2, {1}, -1},
  };
  GImage colour;
  FillImage(colour, GIMAGE_888, 2, 2, 3, {10, 20, 30, 255});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GImage alpha, out;
    FillImage(alpha, c.format, c.shift, c.w, c.h, c.texel);
    ASSERT_EQ(CombineSkyImages(colour, alpha, out), c.alpha >= 0);
    if (c.alpha < 0) {
      EXPECT_EQ(out.ptr, nullptr);
      continue;
    }
    EXPECT_EQ(out.format, GIMAGE_8888);
    EXPECT_EQ(out.bitsPerPixel, 32);
    EXPECT_EQ(out.shift, 2);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 3);
    const auto* p = static_cast<const uint8_t*>(out.ptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(p[4 * i], 10);
      EXPECT_EQ(p[4 * i + 1], 20);
      EXPECT_EQ(p[4 * i + 2], 30);
      EXPECT_EQ(p[4 * i + 3], c.alpha);
    }
  }
  GImage none;
  EXPECT_FALSE(CombineSkyImages(colour, GImage(), none));
  EXPECT_EQ(none.ptr, nullptr);

  // A grey picture as the colour image gives its grey in blue, green and red.
  GImage greyColour, alpha, out;
  FillImage(greyColour, GIMAGE_L8, 0, 2, 3, {50});
  FillImage(alpha, GIMAGE_L8, 0, 2, 3, {200});
  ASSERT_TRUE(CombineSkyImages(greyColour, alpha, out));
  EXPECT_EQ(out.format, GIMAGE_8888);
  EXPECT_EQ(out.shift, 2);
  const auto* p = static_cast<const uint8_t*>(out.ptr);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(std::vector<uint8_t>(p + 4 * i, p + 4 * i + 4), (std::vector<uint8_t>{50, 50, 50, 200}));
  // Colour images that hold no colour texels give no image either.
  for (int32_t format : {GIMAGE_8bit, GIMAGE_DDS, GIMAGE_KTX}) {
    // The alpha image is the grey one that just worked, so the refusal can only come from the
    // colour image's format.
    GImage refused, none2;
    FillImage(refused, format, format == GIMAGE_8bit ? 0 : 2, 2, 3, {1});
    EXPECT_FALSE(CombineSkyImages(refused, alpha, none2)) << format;
    EXPECT_EQ(none2.ptr, nullptr);
  }
}

// A sky box whose image pairs are a colour JPEG and a grey JPEG (a grey
// JPEG loads as one byte a texel): every face gets a texture of the colour
// picture's texels with the grey picture's texels as alpha.
TEST_F(SkyBoxTest, AGreyPictureIsTheAlphaOfItsFace) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 6; ++i) {
    // A gradient, so that every texel of a face differs, and another grey
    // level on each face.
    std::vector<uint8_t> rgb, grey;
    for (int t = 0; t < 64; ++t) {
      // Every value fits a byte: 4 * 63 = 252, 200 - 2 * 63 = 74, 30 * 5 = 150, and the grey ends
      // at 40 * 5 + 31 = 231.
      rgb.insert(rgb.end(), {uint8_t(4 * t), uint8_t(200 - 2 * t), uint8_t(30 * i)});
      grey.push_back(uint8_t(40 * i + t / 2));
    }
    const std::string c = PictureName("colour", i, ".jpg"), a = PictureName("mask", i, ".jpg");
    m_dir.write(c, imgtest::EncodeJpeg(8, 8, 3, rgb));
    m_dir.write(a, imgtest::EncodeJpeg(8, 8, 1, grey));
    rows.push_back({c, a});
  }
  AddList("GreyMasks", rows);
  // The recorder has to be told before the box is built, because the textures are created in the
  // constructor.
  m_gl.KeepTexels(true);
  SkyBox box("GreyMasks", 1, 500);
  EXPECT_EQ(m_gl.Count("CreateTexture"), 6u);
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(testing::Message() << "face " << f);
    const SuperTexture* t = Face(box, f)->textures[kTextureBase];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, static_cast<int32_t>(0xe8000010u));
    const kestest::RecordingTexture* made = m_gl.TextureRecord(t->handle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->format, GIMAGE_8888);
    // What the image reader makes of each picture on its own.
    GImage colour, grey;
    // JPEG loses detail, so the expected texels come from reading the files again, not from the
    // arrays above. The colour picture is read at four bytes a texel and the grey one at one,
    // which is why the indices below are 4 * i and i.
    ASSERT_EQ(colour.loadfile(rows[size_t(f)][0].c_str()), 0);
    ASSERT_EQ(grey.loadfile(rows[size_t(f)][1].c_str()), 0);
    ASSERT_EQ(grey.format, GIMAGE_L8);
    ASSERT_EQ(made->texels.size(), 8u * 8u * 4u);
    const auto* c = static_cast<const uint8_t*>(colour.ptr);
    const auto* g = static_cast<const uint8_t*>(grey.ptr);
    int wrong = 0;
    for (size_t i = 0; i < 64; ++i) {
      wrong += made->texels[4 * i] != c[4 * i] || made->texels[4 * i + 1] != c[4 * i + 1] ||
               made->texels[4 * i + 2] != c[4 * i + 2] || made->texels[4 * i + 3] != g[i];
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SkyBoxTest, ImagePairsBecomeUnnamedTexturesOfTheCombinedFlags) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 6; ++i)
    rows.push_back(
        {WritePicture(PictureName("c", i), 4, 4, 200, 100, 50), WritePicture(PictureName("a", i), 4, 4, 30, 60, 90)});
  AddList("Pairs", rows);
  const size_t unnamedBefore = m_supervisor.UnnamedTextureCount();
  SkyBox box("Pairs", 1, 500);
  const std::vector<std::string> creates = m_gl.CallsNamed("CreateTexture");
  ASSERT_EQ(creates.size(), 6u);
  // The recorder prints the flags as a signed number: 0xe8000010 is 3892314128, and less
  // 4294967296 that is -402653168.
  for (const std::string& line : creates) EXPECT_NE(line.find(", -402653168)"), std::string::npos) << line;
  EXPECT_EQ(m_supervisor.UnnamedTextureCount(), unnamedBefore + 6);
  for (int f = 0; f < 6; ++f) {
    const SuperTexture* t = Face(box, f)->textures[kTextureBase];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->flags, static_cast<int32_t>(0xe8000010u));
    EXPECT_EQ(Face(box, f)->diffuse[1], 1.0f);
  }
}

TEST_F(SkyBoxTest, UnusablePairsAndShortListsLeaveTheFacesBare) {
  std::vector<std::vector<std::string>> unequal;
  for (int i = 0; i < 6; ++i)
    unequal.push_back(
        {WritePicture(PictureName("c", i), 4, 4, 1, 2, 3), WritePicture(PictureName("a", i), 2, 4, 1, 2, 3)});
  AddList("Unequal", unequal);
  std::vector<std::vector<std::string>> five = SixSingles("s");
  // Five rows are not enough: no face is textured, not even the five that have a picture.
  five.pop_back();
  AddList("Five", five);
  for (const char* name : {"Unequal", "Five", "Missing"}) {
    m_gl.ClearCalls();
    SkyBox box(name, 0, 500);
    EXPECT_EQ(m_gl.Count("CreateTexture"), 0u) << name;
    for (int f = 0; f < 6; ++f) EXPECT_EQ(Face(box, f)->textures[kTextureBase], nullptr) << name;
  }
}

TEST_F(SkyBoxTest, SetTextureKeepsTheSameListForgetsNullAndUpdateReloadsFreedTextures) {
  AddList("Day", SixSingles("d"));
  AddList("Night", SixSingles("n"));
  SkyBox box("Day", 0, 500);
  EXPECT_EQ(m_gl.Count("CreateTexture"), 6u);
  EXPECT_EQ(Face(box, 2)->flags, 12u);
  EXPECT_STREQ(Face(box, 2)->textures[kTextureBase]->name, "d2.png");
  EXPECT_EQ(Face(box, 2)->textures[kTextureBase]->flags, static_cast<int32_t>(0xe8000110u));

  m_gl.ClearCalls();
  // Setting the list already in use makes no graphics call at all; without that check six textures
  // would be freed and loaded again.
  box.SetTexture("Day");
  EXPECT_EQ(m_gl.Calls(), std::vector<std::string>{});

  box.SetTexture("Night");
  EXPECT_EQ(m_gl.Count("FreeTexture"), 6u);
  EXPECT_STREQ(box.m_texturelist, "Night");
  EXPECT_STREQ(Face(box, 0)->textures[kTextureBase]->name, "n0.png");

  // Freed textures keep their records; the next update loads them again.
  m_gl.ClearCalls();
  box.FreeTextures();
  EXPECT_EQ(m_gl.Count("FreeTexture"), 6u);
  EXPECT_EQ(Face(box, 0)->textures[kTextureBase]->handle, nullptr);
  box.Update(0.1f);
  EXPECT_EQ(m_gl.Count("CreateTexture"), 6u);
  EXPECT_NE(Face(box, 0)->textures[kTextureBase]->handle, nullptr);

  m_gl.ClearCalls();
  // Null frees the textures and also forgets the list name, and without a name the later update
  // creates nothing.
  box.SetTexture(nullptr);
  EXPECT_EQ(box.m_texturelist, nullptr);
  EXPECT_EQ(m_gl.Count("FreeTexture"), 6u);
  m_gl.ClearCalls();
  box.Update(0.1f);  // nothing to reload from
  EXPECT_EQ(m_gl.Count("CreateTexture"), 0u);
}

TEST_F(SkyBoxTest, UseCubeTargetsShowsTheTargetsWithAReferenceEach) {
  SuperTexture* targets[6];
  for (int i = 0; i < 6; ++i) {
    GImage image;
    image.bitsPerPixel = 24;
    image.shift = 2;
    image.width = image.height = 8;
    image.format = GIMAGE_888;
    targets[i] = m_supervisor.CreateTextureFromImage(&image, static_cast<int32_t>(0xe8000112u), nullptr, nullptr);
    ASSERT_NE(targets[i], nullptr);
    // Storing the pointer here adds no reference. The count is 1 after creation, 2 while the box
    // shows the target and 1 again once the box is gone; the release at the end gives back the
    // creator's own.
    g_cubetargets.face[i] = targets[i];
  }
  {
    SkyBox box(nullptr, 0, 20000);
    // Starting from alpha 0 proves that showing the targets makes the faces opaque by itself.
    box.SetColor({0, 0, 0, 0});
    box.UseCubeTargets();
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Face(box, i)->textures[kTextureBase], targets[i]);
      EXPECT_EQ(targets[i]->references, 2);
      EXPECT_EQ(Face(box, i)->diffuse[3], 1.0f);
    }
    // Showing them again swaps one reference for another.
    box.UseCubeTargets();
    EXPECT_EQ(targets[0]->references, 2);
  }
  // The box let go of its references with its faces.
  for (SuperTexture* t : targets) {
    EXPECT_EQ(t->references, 1);
    m_supervisor.ReleaseTexture(t);
  }
  // The global would otherwise keep pointers to textures that have been released above.
  g_cubetargets = {};
}

TEST_F(SkyBoxTest, PostsOnTheBackgroundListOrTheOverlayFront) {
  SkyBox back(nullptr, 0, 500), front(nullptr, 0, 500);
  SkyBox other(nullptr, 0, 500);
  // The qualified call skips the sky box's own Post and puts this box on the overlay list first.
  // That the later box is then at the front proves it was put ahead and not appended, and this box
  // is the one left at the end.
  other.GKObject::Post(2);
  back.Post(0);
  front.Post(-2);
  EXPECT_EQ(back.m_post, 3);
  EXPECT_EQ(m_supervisor.m_backgroundlist.front(), &back);
  EXPECT_EQ(front.m_post, -2);
  EXPECT_EQ(m_supervisor.m_overlaylist.front(), &front);
  // Unpost takes the 0 that was given to Post, not the 3 that Post stored in its place.
  back.Unpost(0);
  front.Unpost(-2);
  EXPECT_TRUE(m_supervisor.m_backgroundlist.empty());
  EXPECT_EQ(m_supervisor.m_overlaylist.size(), 1u);
  EXPECT_TRUE(m_reports.empty());
}

}  // namespace
