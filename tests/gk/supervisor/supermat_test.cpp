// The supervisor's caches of textures, materials and decoded images: shared
// by name with letter case aside, counted, loaded again when unloaded, and
// freed at shutdown without the driver.
#include <cstdio>
#include <fstream>

#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace supervisortest {
namespace {

// A program the test owns; it counts what is done to it.
class CountingProgram : public GKEffect {
 public:
  void LookupParameters(GKGL*) override { ++lookups; }
  // The material test expects this count to stay at 0 after the last release. That is what lets it
  // hand the material programs that live on its own stack.
  void Release(GKGL*) override { ++releases; }
  int lookups = 0;
  int releases = 0;
};

using SupervisorCaches = CacheTest;

// Walks the count of a named texture from its first load to its removal. Callers can only bring it
// down to the cache's own reference; the release by name takes that last one, and only then is the
// driver texture freed.
TEST_F(SupervisorCaches, ANamedTextureStaysCachedWithTheCachesReferenceUntilReleasedByName) {
  Make();
  WritePicture("hull.png");
  SuperTexture* first = supervisor->GetTexture("hull.png", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(supervisor->GetTexture("hull.png", 0), first);
  // One reference for the cache and one for each of the two GetTexture calls.
  EXPECT_EQ(first->references, 3);
  EXPECT_EQ(first->width, 2);
  EXPECT_EQ(first->height, 2);
  EXPECT_EQ(gl.Count("CreateTexture"), 1u);

  // The answer is the number of references left, so 3 goes to 2 and then to 1. At 1 only the cache
  // holds the record, which stays loaded for the next request.
  EXPECT_EQ(supervisor->ReleaseTexture(first), 2);
  EXPECT_EQ(supervisor->ReleaseTexture(first), 1);
  EXPECT_EQ(supervisor->NamedTextureCount(), 1u);
  EXPECT_EQ(gl.Count("FreeTexture"), 0u);

  // Drops the cache's reference, 1 to 0, which removes the entry and frees the driver texture. The
  // pointer in first is dead from here on.
  EXPECT_EQ(supervisor->ReleaseTextureByName("HULL.PNG"), 0);
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
  EXPECT_EQ(gl.CallsNamed("FreeTexture"), std::vector<std::string>{"FreeTexture(tex1)"});
  // A name that is no longer cached answers -1, which keeps it apart from the 0 of a release that
  // removed the record. A null name answers the same.
  EXPECT_EQ(supervisor->ReleaseTextureByName("hull.png"), -1);
  EXPECT_EQ(supervisor->ReleaseTextureByName(nullptr), -1);
}

TEST_F(SupervisorCaches, LetterCaseNeverMatters) {
  Make();
  WritePicture("Sky.png");
  SuperTexture* texture = supervisor->GetTexture("Sky.png", 0);
  EXPECT_EQ(supervisor->GetTexture("sKY.PNG", 0), texture);
  EXPECT_STREQ(texture->name, "Sky.png");  // the first caller's spelling

  SuperMaterial* material = supervisor->GetMaterial("Hull");
  EXPECT_EQ(supervisor->GetMaterial("hULL"), material);
  // Two requests give 2, not 3: unlike a named texture, a named material has no reference of the
  // cache's own. Its last user's release therefore removes it.
  EXPECT_EQ(material->references, 2);

  // The second request of the image is served from the cache: the file is
  // gone by then.
  GImage* image = supervisor->GetImage("Sky.png");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(std::remove(dir.file("Sky.png").c_str()), 0);
  EXPECT_EQ(supervisor->GetImage("SKY.png"), image);
  EXPECT_EQ(supervisor->ImageCount(), 1u);
  EXPECT_EQ(supervisor->NamedTextureCount(), 1u);
  EXPECT_EQ(supervisor->MaterialCount(), 1u);
}

TEST_F(SupervisorCaches, UnnamedMaterialsAreEachNewAndGoAtTheirRelease) {
  Make();
  SuperMaterial* a = supervisor->GetMaterial(nullptr);
  SuperMaterial* b = supervisor->GetMaterial(nullptr);
  ASSERT_NE(a, b);
  // The count covers named materials only, so the two made here do not show in it.
  EXPECT_EQ(supervisor->MaterialCount(), 0u);
  EXPECT_FLOAT_EQ(a->diffuse[1], 0.6f);
  EXPECT_EQ(a->references, 1);

  GImage image;
  FillImage(image, 4, 4);
  // The null name makes an unnamed texture with a single reference, and the material's slot takes
  // that one over. Nobody else holds the texture, so it has to go with the material.
  a->textures[kTextureBase] = supervisor->CreateTextureFromImage(&image, 0, nullptr, nullptr);
  ASSERT_NE(a->textures[kTextureBase], nullptr);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 1u);
  supervisor->ReleaseMaterial(a);  // deleted at once, its texture with it
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 0u);
  EXPECT_EQ(gl.Count("FreeTexture"), 1u);
  supervisor->ReleaseMaterial(b);
  supervisor->ReleaseMaterial(nullptr);
}

// Follows a material with two references through both releases: the first leaves its textures
// alone, the second gives back one reference for each slot. The programs are only pointed to and
// get no Release call.
TEST_F(SupervisorCaches, ANamedMaterialAtZeroReleasesItsEightTexturesButNotItsPrograms) {
  Make();
  SuperMaterial* material = supervisor->GetMaterial("panel");
  ASSERT_EQ(supervisor->GetMaterial("panel"), material);
  SuperTexture* textures[kTextureSlots];
  for (int i = 0; i < kTextureSlots; ++i) {
    const std::string name = WritePicture("slot" + std::to_string(i) + ".png");
    // Each picture has a name of its own, so each record ends up with exactly two references, the
    // cache's and the one this slot holds.
    textures[i] = material->textures[i] = supervisor->GetTexture(name.c_str(), kTextureNoTick);
    ASSERT_NE(textures[i], nullptr);
  }
  CountingProgram vertex, fragment, pair;
  material->vertexProgram = &vertex;
  material->fragmentProgram = &fragment;
  material->pairProgram = &pair;

  // The count goes from 2 to 1, so the entry stays and the textures keep both references.
  supervisor->ReleaseMaterial(material);
  EXPECT_EQ(supervisor->MaterialCount(), 1u);
  for (SuperTexture* t : textures) EXPECT_EQ(t->references, 2);

  supervisor->ReleaseMaterial(material);
  EXPECT_EQ(supervisor->MaterialCount(), 0u);
  for (SuperTexture* t : textures) EXPECT_EQ(t->references, 1);  // the cache's
  for (const CountingProgram* p : {&vertex, &fragment, &pair}) EXPECT_EQ(p->releases, 0);
  EXPECT_EQ(gl.Count("FreeTexture"), 0u);
  // A new material of the name starts afresh.
  SuperMaterial* again = supervisor->GetMaterial("PANEL");
  // A count of 1 and an empty first slot show that the old entry was dropped, not handed out again
  // with its former contents.
  EXPECT_EQ(again->references, 1);
  EXPECT_EQ(again->textures[0], nullptr);
}

// Compares a first load with the reload of an unloaded record. A first load ticks before it reads
// and gives up on an answer of 0; a reload ticks afterwards and keeps its result. With
// kTextureNoTick neither ticks, so a scripted 0 has no effect.
TEST_F(SupervisorCaches, LoadingTicksTheLoadingScreenUnlessTheFlagsSayNot) {
  struct Case {
    const char* what;
    bool cachedUnloaded;  // got once and unloaded before
    int32_t flags;
    // What the ticker returns from its ticks; a 0 asks for a stop. With an empty list the load
    // goes ahead.
    std::vector<int> answers;
    // Recorded as name and number of each tick. The number tells the two paths apart: 243 for a
    // new name, 235 for a reload.
    std::vector<std::string> ticks;
    bool got;
    size_t loads;  // CreateTexture calls of the request
  };
  const Case cases[] = {
      {"new name", false, 0, {}, {"supermat:243"}, true, 1},
      {"new name, stop answer", false, 0, {0}, {"supermat:243"}, false, 0},
      {"new name without ticks", false, kTextureNoTick, {0}, {}, true, 1},
      {"unloaded name", true, 0, {}, {"supermat:235"}, true, 1},
      // The reload's tick comes after the load, and its answer is not heeded.
      {"unloaded name, stop answer", true, 0, {0}, {"supermat:235"}, true, 1},
      {"unloaded name without ticks", true, kTextureNoTick, {}, {}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    WritePicture("beacon.png");
    SuperTexture* before = nullptr;
    if (c.cachedUnloaded) {
      // Loaded without ticks and before the recording ticker is in place, so the expected list
      // holds only what the request under test does.
      before = supervisor->GetTexture("beacon.png", kTextureNoTick);
      ASSERT_NE(before, nullptr);
      // Unloading frees the driver texture and clears the handle, but the record stays cached
      // under its name. That is what sends the next request down the reload path.
      EXPECT_EQ(supervisor->UnloadTexture("BEACON.png"), 1);
      EXPECT_EQ(before->handle, nullptr);
      EXPECT_EQ(gl.Count("FreeTexture"), 1u);
    }
    gl.ClearCalls();
    RecordingTicker ticker;
    ticker.answers = c.answers;
    CurrentTicker current(&ticker);
    SuperTexture* got = supervisor->GetTexture("beacon.png", c.flags);
    EXPECT_EQ(ticker.ticks, c.ticks);
    EXPECT_EQ(got != nullptr, c.got);
    EXPECT_EQ(gl.Count("CreateTexture"), c.loads);
    if (before) {
      // The reload fills the existing record, so pointers that others kept to it stay valid.
      EXPECT_EQ(got, before);
    }
    if (got) {
      EXPECT_NE(got->handle, nullptr);
    }
    // A first load that was stopped must not leave a half-made entry behind, or the next request
    // would find it.
    EXPECT_EQ(supervisor->NamedTextureCount(), c.got ? 1u : 0u);
    // Ends this case's caches while its ticker still exists; the next case needs beacon.png to be
    // unknown again.
    supervisor.reset();
  }
}

// Neither reserved name needs a file. RENDERTARGET gives null without a driver call, and BGBUFFER
// gives a 512 x 512 texture unless the configuration turns the copy buffer off.
TEST_F(SupervisorCaches, ReservedNamesMakeNoTextureOrTheBackgroundCopy) {
  Make();
  EXPECT_EQ(supervisor->GetTexture("RENDERTARGET", 0), nullptr);
  EXPECT_EQ(gl.Count("CreateTexture"), 0u);

  SuperTexture* copy = supervisor->GetTexture("BGBUFFER", 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->width, 512);
  EXPECT_EQ(copy->height, 512);
  // The record keeps the caller's flags, while the driver is given a fixed set of its own, as the
  // next check shows.
  EXPECT_EQ(copy->flags, 1);
  // The flags are printed as a signed number, so the expected text needs the cast: 0xe0000050
  // appears as -536870832.
  EXPECT_EQ(gl.CallsNamed("CreateTexture"),
            std::vector<std::string>{"CreateTexture(image 512x512 format 4, " +
                                     std::to_string(static_cast<int32_t>(0xe0000050u)) + ")"});
  supervisor.reset();

  Make("[Kessaran]\ncopyBufferEnabled=0\n");
  EXPECT_EQ(supervisor->GetTexture("BGBUFFER", 1), nullptr);
  // The first half did make a texture, so a count of 0 also relies on the call record starting
  // afresh for the second supervisor.
  EXPECT_EQ(gl.Count("CreateTexture"), 0u);
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
}

TEST_F(SupervisorCaches, AFileThatCannotBeReadGivesNothingAndNoCacheEntry) {
  Make();
  // Starts with the PNG signature, so the name and the first bytes look right and the failure has
  // to come from decoding what follows.
  dir.write("broken.png", "\x89PNG\r\n\x1a\n not really");
  // The length is given because the text begins with a zero byte; without it the string would end
  // there and the file would be empty. Four bytes are fewer than the 18 of a TGA header.
  dir.write("short.tga", std::string("\0\0\2\0", 4));
  for (const char* name : {"missing.png", "broken.png", "short.tga", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(supervisor->GetTexture(name, 0), nullptr);
    EXPECT_EQ(supervisor->GetImage(name), nullptr);
  }
  EXPECT_EQ(supervisor->GetTexture(nullptr, 0), nullptr);
  EXPECT_EQ(supervisor->GetImage(nullptr), nullptr);
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
  EXPECT_EQ(supervisor->ImageCount(), 0u);
  EXPECT_EQ(gl.Count("CreateTexture"), 0u);
  // A driver that refuses the texture leaves no entry either.
  WritePicture("refused.png");
  gl.Answer("CreateTexture", static_cast<void*>(nullptr));
  EXPECT_EQ(supervisor->GetTexture("refused.png", 0), nullptr);
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
}

TEST_F(SupervisorCaches, TexturesFromImagesInMemory) {
  Make();
  GImage image;
  FillImage(image, 8, 4);
  // The flags, 7, go both into the record and to the driver. The two references are the cache's
  // and the caller's, as for a texture read from a file.
  SuperTexture* named = supervisor->CreateTextureFromImage(&image, 7, "target", nullptr);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->references, 2);
  EXPECT_EQ(named->flags, 7);
  EXPECT_EQ(named->width, 8);
  EXPECT_EQ(named->height, 4);
  EXPECT_EQ(gl.CallsNamed("CreateTexture"), std::vector<std::string>{"CreateTexture(image 8x4 format 5, 7)"});

  // A known name: the same record, no driver call.
  gl.ClearCalls();
  EXPECT_EQ(supervisor->CreateTextureFromImage(&image, 7, "TARGET", nullptr), named);
  EXPECT_EQ(named->references, 3);
  EXPECT_TRUE(gl.Calls().empty());

  // Replaced: the old driver texture freed, a new one made, the size kept.
  GImage bigger;
  FillImage(bigger, 16, 16);
  // The same record comes back with a new handle, so its holders need no update. Its width and
  // height still describe the first image, 8 x 4, although the driver now has 16 x 16.
  EXPECT_EQ(supervisor->RecreateTextureFromImage(&bigger, named, nullptr), named);
  EXPECT_EQ(gl.Calls(), (std::vector<std::string>{"FreeTexture(tex1)", "CreateTexture(image 16x16 format 5, 7)"}));
  EXPECT_EQ(named->width, 8);
  EXPECT_EQ(gl.NameOf(named->handle), "tex2");
  gl.ClearCalls();
  // With no image there is nothing to replace, and the record comes back as it was; with no record
  // the answer is null. Neither touches the driver.
  EXPECT_EQ(supervisor->RecreateTextureFromImage(nullptr, named, nullptr), named);
  EXPECT_EQ(supervisor->RecreateTextureFromImage(&bigger, nullptr, nullptr), nullptr);
  EXPECT_TRUE(gl.Calls().empty());

  // Unnamed: one reference, in the unnamed list; a refused one is nothing.
  SuperTexture* unnamed = supervisor->CreateTextureFromImage(&image, 0, nullptr, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->references, 1);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 1u);
  gl.Answer("CreateTexture", static_cast<void*>(nullptr));
  EXPECT_EQ(supervisor->CreateTextureFromImage(&image, 0, "refused", nullptr), nullptr);
  // The one entry is "target"; the refused name was not added.
  EXPECT_EQ(supervisor->NamedTextureCount(), 1u);
  EXPECT_EQ(supervisor->ReleaseTexture(unnamed), 0);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 0u);
}

TEST_F(SupervisorCaches, ReleasingARecordOfNeitherContainerChangesNothing) {
  Make();
  WritePicture("lamp.png");
  SuperTexture* cached = supervisor->GetTexture("lamp.png", 0);
  char name[] = "lamp.png";
  // Has the name of a cached texture but is a different record. A release that went by name alone
  // would take a reference from the cached one.
  SuperTexture sameName;
  sameName.name = name;
  SuperTexture unnamed;
  EXPECT_EQ(supervisor->ReleaseTexture(&sameName), -1);
  EXPECT_EQ(supervisor->ReleaseTexture(&unnamed), -1);
  EXPECT_EQ(supervisor->ReleaseTexture(nullptr), -1);
  EXPECT_EQ(cached->references, 2);
  EXPECT_EQ(sameName.references, 1);
  // The name points into a local array that the record does not own, so it is detached before the
  // record is destroyed.
  sameName.name = nullptr;
  EXPECT_EQ(supervisor->UnloadTexture("other.png"), -1);
  EXPECT_EQ(supervisor->UnloadTexture(nullptr), -1);
}

TEST_F(SupervisorCaches, WithoutAGKGLLoadsFailUnloadsReportOneAndReleasesStillDelete) {
  Make();
  // From here on a load can only work with a GKGL passed in by the caller, as the next texture
  // does.
  supervisor->SetGraphicsDriver(nullptr);
  WritePicture("dock.png");
  GImage image;
  FillImage(image, 2, 2);
  // Made on a GKGL given explicitly.
  SuperTexture* texture = supervisor->CreateTextureFromImage(&image, 0, "made", &gl);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(supervisor->CreateTextureFromImage(&image, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(supervisor->GetTexture("dock.png", kTextureNoTick), nullptr);
  // The answer is 1 although nothing was unloaded: without a driver the handle cannot be freed, so
  // it is kept.
  EXPECT_EQ(supervisor->UnloadTexture("made"), 1);
  EXPECT_NE(texture->handle, nullptr);
  supervisor->UnloadAllTextures();
  EXPECT_NE(texture->handle, nullptr);
  // Each release by name drops one reference, whoever holds it: 2 to 1, then 1 to 0. The second
  // deletes the record without a FreeTexture call, so texture must not be used after it.
  EXPECT_EQ(supervisor->ReleaseTextureByName("made"), 1);
  EXPECT_EQ(supervisor->ReleaseTextureByName("made"), 0);
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
  EXPECT_EQ(gl.Count("FreeTexture"), 0u);
}

TEST_F(SupervisorCaches, AnImageIsDecodedOnceAndFreedAtItsLastRelease) {
  Make();
  WritePicture("face.png", 4, 2);
  GImage* image = supervisor->GetImage("face.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(supervisor->GetImage("FACE.PNG"), image);
  // Images are released by name, not by pointer, and the cache holds no reference of its own. Two
  // requests are thus balanced by two releases, and a further one does nothing.
  supervisor->ReleaseImage("face.png");
  EXPECT_EQ(supervisor->ImageCount(), 1u);
  supervisor->ReleaseImage("Face.png");
  EXPECT_EQ(supervisor->ImageCount(), 0u);
  supervisor->ReleaseImage("face.png");
  supervisor->ReleaseImage(nullptr);
  // Decoded again on the next request.
  EXPECT_NE(supervisor->GetImage("face.png"), nullptr);
}

TEST_F(SupervisorCaches, UnloadedTexturesLoadAgainThroughTheHandleAndTheMaterial) {
  Make();
  WritePicture("a.png");
  WritePicture("b.png");
  SuperMaterial* material = supervisor->GetMaterial("m");
  // Slots 0 and 3 are filled and the rest left empty, so LoadTextures also has to pass over slots
  // without a texture.
  material->textures[0] = supervisor->GetTexture("a.png", 0);
  material->textures[3] = supervisor->GetTexture("b.png", 0);
  GKGLTexture* kept = material->textures[3]->handle;
  supervisor->UnloadTexture("a.png");
  gl.ClearCalls();
  material->LoadTextures();
  EXPECT_EQ(gl.Count("CreateTexture"), 1u);  // only the unloaded one
  EXPECT_EQ(material->textures[3]->handle, kept);

  supervisor->UnloadAllTextures();
  EXPECT_EQ(material->textures[0]->handle, nullptr);
  EXPECT_EQ(material->textures[3]->handle, nullptr);
  // Both come from UnloadAllTextures; the earlier unloading of a.png was before the calls were
  // cleared.
  EXPECT_EQ(gl.Count("FreeTexture"), 2u);
  // Asking for the handle of an unloaded texture loads it on the spot, and the second call finds
  // it loaded. The total of 2 is this load and the one by LoadTextures; a.png stays unloaded.
  GKGLTexture* handle = material->textures[3]->GetHandle();
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(material->textures[3]->GetHandle(), handle);
  EXPECT_EQ(gl.Count("CreateTexture"), 2u);
}

TEST_F(SupervisorCaches, ShutdownFreesEverythingAndFreeAllTexturesCallsNoDriver) {
  Make();
  WritePicture("a.png");
  SuperMaterial* material = supervisor->GetMaterial("kept");
  supervisor->GetMaterial("kept");  // two references: freed all the same
  material->textures[0] = supervisor->GetTexture("a.png", 0);
  GImage image;
  FillImage(image, 2, 2);
  supervisor->CreateTextureFromImage(&image, 0, nullptr, nullptr);
  supervisor->CreateTextureFromImage(&image, 0, "named", nullptr);
  // The same file name is cached once as a texture and once as an image; the two caches are
  // separate.
  supervisor->GetImage("a.png");

  gl.ClearCalls();
  supervisor->FreeAllMaterials();
  EXPECT_EQ(supervisor->MaterialCount(), 0u);
  supervisor->FreeAllImages();
  EXPECT_EQ(supervisor->ImageCount(), 0u);
  supervisor->FreeAllTextures();
  EXPECT_EQ(supervisor->NamedTextureCount(), 0u);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), 0u);
  // Three driver textures were still loaded: a.png, the unnamed one and "named". An empty list
  // shows that only the records were freed, with no FreeTexture for any of them.
  EXPECT_EQ(gl.Calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace supervisortest
