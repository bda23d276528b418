// The cached resource lists: what each preload loads and with which flags,
// its ticks of the loading screen, a stop part-way, the effect prototypes,
// and the unloads that give back every reference.
#include "client/cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/scene/gafman.h"
#include "gk/supervisor/supermat.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace {

using supervisortest::CurrentTicker;
using supervisortest::RecordingTicker;

class CachedLists : public supervisortest::CacheTest {
 protected:
  void SetUp() override {
    Make();
    g_supervisor = supervisor.get();
    g_fxinfo = &fxinfo;
  }
  void TearDown() override {
    FreeAllMeshes();
    g_fxinfo = nullptr;
    g_fxfactory = nullptr;
    g_supervisor = nullptr;
  }

  // A list of rows, each a row of words.
  void AddList(const char* name, const std::vector<std::vector<std::string>>& rows) {
    FXInfoList* list = fxinfo.AddList(name);
    for (const auto& row : rows) list->AppendRow(row);
  }

  // The references a texture has now, without loading or ticking.
  int32_t TextureReferences(const char* name) {
    SuperTexture* texture = supervisor->GetTexture(name, kTextureNoTick);
    if (!texture) return 0;
    const int32_t references = texture->references - 1;
    supervisor->ReleaseTexture(texture);
    return references;
  }

  FXInfo fxinfo;
};

TEST_F(CachedLists, TexturesLoadWithTheirRowsFlagsAndTheCachedBit) {
  struct Case {
    std::vector<std::string> row;
    uint32_t flags;
  };
  const Case cases[] = {
      {{"a.png", "2"}, 0xE0000102u},
      {{"b.png"}, 0xE0000101u},
      {{"c.png", "0"}, 0xE0000100u},
      {{"d.png", "99999999999"}, 0xFFFFFFFFu},  // clamped to 32 bits
  };
  std::vector<std::vector<std::string>> rows;
  for (const Case& c : cases) {
    WritePicture(c.row[0]);
    rows.push_back(c.row);
  }
  AddList("CachedTextures", rows);
  EXPECT_EQ(PreloadCachedTextures(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row[0]);
    SuperTexture* texture = supervisor->GetTexture(c.row[0].c_str(), kTextureNoTick);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(texture->flags), c.flags);
    supervisor->ReleaseTexture(texture);
  }
}

TEST_F(CachedLists, EachRowTicksTheLoadingScreenInListOrder) {
  AddList("CachedImages", {{"i1.png"}, {"i2.png"}, {"i3.png"}});
  AddList("CachedTextures", {{"t1.png"}, {"t2.png", "2"}, {"t3.png"}, {}});
  AddList("CachedObjects", {{"o1.gaf"}, {"o2.gaf", "Hull"}, {"o3.gaf"}, {"o4.lod"}, {}});
  RecordingTicker ticker;
  CurrentTicker current(&ticker);
  EXPECT_EQ(PreloadCachedImages(), 1);
  EXPECT_EQ(PreloadCachedTextures(), 1);
  EXPECT_EQ(PreloadCachedObjects(), 1);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.push_back("cache:30");
  for (int i = 0; i < 4; ++i) expected.push_back("cache:65");
  for (int i = 0; i < 5; ++i) expected.push_back("cache:105");
  // Missing files are passed over. The texture loader ticks on its own
  // between the rows.
  std::vector<std::string> rows;
  for (const std::string& tick : ticker.ticks)
    if (tick.rfind("cache:", 0) == 0) rows.push_back(tick);
  EXPECT_EQ(rows, expected);
}

TEST_F(CachedLists, AStopEndsThePreloadAndKeepsWhatWasLoaded) {
  WritePicture("t1.png");
  WritePicture("t2.png");
  AddList("CachedTextures", {{"t1.png"}, {"t2.png"}});
  AddList("CachedImages", {{"t1.png"}, {"t2.png"}});
  RecordingTicker ticker;
  CurrentTicker current(&ticker);
  // The row's tick, the texture loader's own, then a stop at the second row.
  ticker.answers = {1, 1, 0};
  EXPECT_EQ(PreloadCachedTextures(), 0);
  EXPECT_EQ(supervisor->NamedTextureCount(), 1u);
  EXPECT_EQ(TextureReferences("t1.png"), 2);
  ticker.answers = {1, 0};
  EXPECT_EQ(PreloadCachedImages(), 0);
  EXPECT_EQ(supervisor->ImageCount(), 1u);
}

TEST_F(CachedLists, ObjectsOnlyWarmTheRegistryAndThePrototypesAreAlwaysMade) {
  FXFactory factory;
  g_fxfactory = &factory;
  fxinfo.AddScriptEntry("FXMat", "glow", nullptr, nullptr);  // the prototype to make
  // Without the list no mesh loads, but the prototypes are made.
  EXPECT_EQ(PreloadCachedObjects(), 1);
  EXPECT_EQ(RegisteredMeshCount(), 0u);
  FXMaterial* made = factory.FindMaterial("glow");
  EXPECT_NE(made, nullptr);

  // A registered mesh is looked up and its reference dropped at once; the
  // prototypes are made again.
  auto* mesh = new GKMesh;
  ASSERT_TRUE(RegisterMesh(mesh, "hull.gaf"));
  AddList("CachedObjects", {{"HULL.gaf"}, {"missing.gaf"}});
  EXPECT_EQ(PreloadCachedObjects(), 1);
  EXPECT_EQ(mesh->References(), 1);
  FXMaterial* remade = factory.FindMaterial("glow");
  EXPECT_NE(remade, made);
  EXPECT_NE(remade, nullptr);

  // A stop makes no prototypes.
  RecordingTicker ticker;
  ticker.answers = {0};
  CurrentTicker current(&ticker);
  EXPECT_EQ(PreloadCachedObjects(), 0);
  EXPECT_EQ(factory.FindMaterial("glow"), remade);
}

TEST_F(CachedLists, UnloadingGivesBackEveryReferenceThePreloadsTook) {
  for (const char* name : {"a.png", "b.png", "c.png"}) WritePicture(name);
  // The test holds a reference of its own on one texture and one image.
  SuperTexture* held = supervisor->GetTexture("a.png", kTextureNoTick);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(supervisor->GetImage("b.png"), nullptr);
  const int32_t heldBefore = TextureReferences("a.png");
  AddList("CachedTextures", {{"a.png"}, {"c.png", "2"}, {"missing.png"}});
  AddList("CachedImages", {{"b.png"}, {"c.png"}, {"missing.png"}});

  EXPECT_EQ(PreloadCachedImages(), 1);
  EXPECT_EQ(PreloadCachedTextures(), 1);
  EXPECT_EQ(TextureReferences("a.png"), heldBefore + 1);
  EXPECT_EQ(supervisor->ImageCount(), 2u);

  UnloadCachedTextures();
  UnloadCachedImages();
  EXPECT_EQ(TextureReferences("a.png"), heldBefore);
  EXPECT_EQ(TextureReferences("c.png"), 1);  // the texture cache's own
  EXPECT_EQ(supervisor->ImageCount(), 1u);   // "b.png" is still held
  supervisor->ReleaseImage("b.png");
  EXPECT_EQ(supervisor->ImageCount(), 0u);
  supervisor->ReleaseTexture(held);
}

TEST_F(CachedLists, AbsentListsAreEmpty) {
  g_fxinfo = nullptr;
  EXPECT_EQ(PreloadCachedImages(), 1);
  EXPECT_EQ(PreloadCachedTextures(), 1);
  EXPECT_EQ(PreloadCachedObjects(), 1);
  UnloadCachedTextures();
  UnloadCachedImages();
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
}

}  // namespace
