// Compiled on its own: its helpers share names with other tests of the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/scene/gkpmesh.h"
#include "gk/scene/loadgafpack.h"
#include "gk/scene/lodsettings.h"
#include "gk/scene/pmeshobject.h"
#include "gk/vfs.h"
#include "tests/gk/scene/meshtest.h"
#include "tests/support/gafpackwriter.h"
#include "tools/gafgl2writer.h"

namespace {

using gafgl2::GafGl2Writer;
using gafgl2::OneTriangle;

class Log : public GameLog {
 public:
  Log() : m_previous(g_game_log) { g_game_log = this; }
  ~Log() override { g_game_log = m_previous; }
  void Write(const char* text) override { text_ += text; }
  std::string text_;

 private:
  GameLog* m_previous;
};

struct Attach {
  std::string name;
  float x;
  uint32_t type = 1;  // a sub-mesh
};

class MeshLoadingTest : public meshtest::MeshTest {
 protected:
  ~MeshLoadingTest() override {
    FreeAllMeshes();
    FreeGAFMaterialCache();
    for (const std::string& f : m_files) VfsRemoveFile(f.c_str());
  }
  void File(const std::string& name, const std::string& bytes) {
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    m_files.push_back(name);
  }
  // A gafgl2 file of one-triangle objects, each with its sub-mesh attachments.
  void Meshes(const std::string& file, const std::vector<std::pair<std::string, std::vector<Attach>>>& objects) {
    GafGl2Writer w;
    for (const auto& [name, attachments] : objects) {
      w.Begin("GOBJ").FixedName(name);
      for (const Attach& a : attachments) w.Attachment(a.name, {a.x, 0, 0, 0, 0, 0, 1}, a.type);
      w.Triangles("PRI2", "", OneTriangle(), {0, 1, 2}).End();
    }
    File(file, w.Finish());
  }
  // Meshes m0..m8 in one file, each attaching the next `k` times.
  void Chain(const std::string& file, int k) {
    std::vector<std::pair<std::string, std::vector<Attach>>> objects;
    for (int level = 0; level < 9; ++level) {
      std::vector<Attach> next;
      for (int i = 0; level < 8 && i < k; ++i) next.push_back({"m" + std::to_string(level + 1), float(i)});
      objects.push_back({"m" + std::to_string(level), next});
    }
    Meshes(file, objects);
  }
  // Lists l1..l7 of `prefix`, each naming k meshes g0.. in the next one
  // (l7 in `leaf`), after a first record `first` when one is given.
  void GhostLists(const std::string& prefix, int k, const std::string& first, const std::string& leaf) {
    for (int level = 1; level < 8; ++level) {
      std::string text = first;
      const std::string next = level < 7 ? prefix + "l" + std::to_string(level + 1) + ".lod" : leaf;
      for (int i = 0; i < k; ++i) text += "g" + std::to_string(i) + "\n" + next + "\n1\n";
      File(prefix + "l" + std::to_string(level) + ".lod", text);
    }
  }
  static size_t CountTree(GK3DObject* o) {
    size_t n = 1;
    for (GK3DObject* c = o->m_child; c; c = c->m_sibling) n += CountTree(c);
    return n;
  }
  // The tree as text: each mesh object's name and x, its children in
  // parentheses.
  static std::string Describe(GK3DObject* o) {
    auto* mesh = dynamic_cast<GKMeshObject*>(o);
    char x[32];
    std::snprintf(x, sizeof x, "%g", double{o->m_pos.x});
    std::string text = std::string(mesh && mesh->Name() ? mesh->Name() : "?") + "@" + x;
    if (!o->m_child) return text;
    text += "(";
    for (GK3DObject* c = o->m_child; c; c = c->m_sibling) text += (c == o->m_child ? "" : " ") + Describe(c);
    return text + ")";
  }
  // The log's lines that begin with the prefix.
  static std::vector<std::string> LinesOf(const std::string& log, const std::string& prefix) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }
  static std::vector<GK3DObject*> Children(GK3DObject* o) {
    std::vector<GK3DObject*> out;
    for (GK3DObject* c = o->m_child; c; c = c->m_sibling) out.push_back(c);
    return out;
  }
  std::vector<std::string> m_files;
  Log m_log;
};

TEST_F(MeshLoadingTest, GetMeshReadsEachFileOnce) {
  Meshes("gaf/two.dfs", {{"hull", {}}, {"turret", {}}});
  GKMesh* hull = GetMesh("gaf/two.dfs", "hull");
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(RegisteredMeshCount(), 2u);
  VfsRemoveFile("gaf/two.dfs");
  GKMesh* turret = GetMesh("gaf/two.dfs", "TURRET");  // registered: no read
  ASSERT_NE(turret, nullptr);
  EXPECT_EQ(GetMesh(nullptr, "nothing"), nullptr);
  hull->Release();
  turret->Release();

  // Any name holding ".gaf" goes to the pack reader.
  kestest::GafPackWriter pack("GAF Test4");
  pack.Table({}).Materials({});
  File("gaf/p.gaf.dfs", pack.Bytes());
  GKMesh* sphere = GetMesh("gaf/p.gaf.dfs", "ball");
  ASSERT_NE(sphere, nullptr);
  EXPECT_FLOAT_EQ(sphere->m_radius, 2);
  sphere->Release();
}

TEST_F(MeshLoadingTest, VariantsAndChildren) {
  Meshes("gaf/hull.dfs", {{"hull", {{"gun", 5}, {"hull", 1}}}, {"gun", {{"gun", 2}}}});
  Meshes("gaf/hull_lod1.dfs", {{"hull_lod1", {}}});
  Meshes("gaf/hull_lod2.dfs", {{"hull_lod2", {}}});
  GKMeshObject* o = LoadMeshObject("hull", "gaf/hull.dfs", 3);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->Name(), "hull");
  EXPECT_EQ(o->m_lods.size(), 3u);
  // The gun is a child at its pose; the hull naming itself and the gun
  // naming itself are stopped with a notice.
  const auto children = Children(o);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_FLOAT_EQ(children[0]->m_pos.x, 5);
  EXPECT_TRUE(Children(children[0]).empty());
  EXPECT_NE(m_log.text_.find("Notice"), std::string::npos);
  delete o;

  // Without a '.' there are no variants; a missing mesh gives no object.
  Meshes("gaf/plain", {{"plain", {}}});
  GKMeshObject* plain = LoadMeshObject("plain", "gaf/plain", 3);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_lods.size(), 1u);
  delete plain;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadMeshObject("none", "gaf/plain", 0), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(LoadMeshObject("plain", nullptr, 0), nullptr);
}

TEST_F(MeshLoadingTest, LevelOfDetailLists) {
  Meshes("gaf/near.dfs", {{"near", {{"gun", 3}}}, {"gun", {}}});
  Meshes("gaf/far.dfs", {{"far", {}}, {"mid", {}}});
  File("gaf/ship.lod",
       "near\r\ngaf/near.dfs\r\n0.5 2/3\nghost\ngaf/far.dfs\n1\nmid\ngaf/far.dfs\n0.7\nfar\ngaf/far.dfs\n0.25 4\n");
  testing::internal::CaptureStdout();
  GKMeshObject* o = LoadMeshObject("ship", "gaf/ship.lod", 0);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->Name(), "ship");
  ASSERT_EQ(o->m_lods.size(), 3u);
  EXPECT_FLOAT_EQ(o->m_lods[0].threshold, 0.5f);
  EXPECT_EQ(o->m_lods[0].detailA, 2);
  EXPECT_EQ(o->m_lods[0].detailB, 3);
  EXPECT_EQ(o->m_lods[1].detailA, 0);  // a threshold alone
  EXPECT_EQ(o->m_lods[1].detailB, 0);
  EXPECT_EQ(o->m_lods[2].detailA, 4);  // a threshold and one value
  EXPECT_EQ(o->m_lods[2].detailB, 0);
  EXPECT_NE(m_log.text_.find("Notice: 'ghost' in 'gaf/far.dfs' referenced by 'gaf/ship.lod' not found.\n"),
            std::string::npos);
  // The first record's attachments come from its own file.
  const auto children = Children(o);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_FLOAT_EQ(children[0]->m_pos.x, 3);
  delete o;

  EXPECT_EQ(LoadMeshObject("x", "gaf/missing.lod", 0), nullptr);
  EXPECT_EQ(LoadLODMeshObject("gaf/missing.lod"), nullptr);

  // A list naming itself stops with a notice; its first mesh is returned.
  File("gaf/loop.lod", "far\ngaf/far.dfs\n1\nagain\ngaf/loop.lod\n1\n");
  GKMesh* far = GetMesh(nullptr, "far");
  EXPECT_EQ(LoadLODList("gaf/loop.lod", nullptr), far);
  far->Release();
  EXPECT_NE(m_log.text_.find("reached again"), std::string::npos);
}

// Hostile files: what a load does is counted, never timed. Without the
// limits and the memory of lookups that found nothing, the trees and reads
// grow as k^7: 3,280 objects for k = 3, 21,845 for k = 4 and 335,923 for
// k = 6; 3,280 list reads for lists of 3 and about 280,000 for lists of 6.
// A tree holds at most 8 objects for its top mesh and for each sub-mesh
// attachment record of its meshes, and at most 4,096 in all.
TEST_F(MeshLoadingTest, HostileFilesCostWhatTheyHold) {
  struct Case {
    const char* what;
    std::function<void()> make;  // files under "h/"; the load is m0 in `top`
    const char* top;
    size_t objects, listReads, fileReads;
    bool limited;  // one notice of a limit
  };
  auto lists = [this](int k, bool firstFound) {
    return [=, this] {
      Meshes("h/leaf.dfs", {{"leaf", {}}});
      const std::string first = firstFound ? "leaf\nh/leaf.dfs\n1\n" : "";
      GhostLists("h/", k, first, "h/leaf.dfs");
      std::string top = first;
      for (int i = 0; i < k; ++i) top += "g" + std::to_string(i) + "\nh/l1.lod\n1\n";
      File("h/top.lod", top);
    };
  };
  const Case cases[] = {
      // Eight meshes of k records each: 8 x (1 + 8k) objects, where the
      // whole tree would be 1 + k + ... + k^7.
      {"attachments, 3 a level", [this] { Chain("h/top.dfs", 3); }, "h/top.dfs", 200, 0, 1, true},
      {"attachments, 4 a level", [this] { Chain("h/top.dfs", 4); }, "h/top.dfs", 264, 0, 1, true},
      {"attachments, 6 a level", [this] { Chain("h/top.dfs", 6); }, "h/top.dfs", 392, 0, 1, true},
      // 300 records of a mesh with 300 records of a leaf: 90,301 objects
      // whole, 8 x 601 by their records, 4,096 in a load.
      {"attachments, 300 of 300",
       [this] {
         std::vector<Attach> mid, leaves;
         for (int i = 0; i < 300; ++i) mid.push_back({"m1", float(i)});
         for (int i = 0; i < 300; ++i) leaves.push_back({"leaf", float(i)});
         Meshes("h/top.dfs", {{"m0", mid}, {"m1", leaves}, {"leaf", {}}});
       },
       "h/top.dfs", 4096, 0, 1, true},
      // Each list is read once per name the list before it gives; the
      // names are remembered as missing, so the next reads go no deeper:
      // 1 + 7k reads, and one read of the leaf file, which gave the
      // registry all it holds.
      {"lists of 3 missing meshes", lists(3, false), "h/top.lod", 1, 22, 1, false},
      {"lists of 6 missing meshes", lists(6, false), "h/top.lod", 1, 43, 1, false},
      // A list answers with its first mesh, found: only the leaf file's
      // names are missing, and the reads stop at the limit.
      {"lists of 3 after a found mesh", lists(3, true), "h/top.lod", 1, 256, 1, true},
      // Attachments made from the first record's file, with lists of
      // missing meshes beside it.
      {"attachments under a list of missing meshes",
       [&] {
         Chain("h/top.dfs", 4);
         lists(4, false)();
         File("h/top.lod", "m0\nh/top.dfs\n1\ng0\nh/l1.lod\n1\ng1\nh/l1.lod\n1\ng2\nh/l1.lod\n1\ng3\nh/l1.lod\n1\n");
       },
       "h/top.lod", 264, 29, 2, true},
      // Attachments of names the file does not hold: it is read once, and
      // what it lacked then it lacks for the rest of the load.
      {"attachments of 300 missing meshes",
       [this] {
         std::vector<Attach> ghosts;
         for (int i = 0; i < 300; ++i) ghosts.push_back({"g" + std::to_string(i), 0});
         Meshes("h/top.dfs", {{"m0", ghosts}});
       },
       "h/top.dfs", 1, 0, 1, false},
      // A list naming names a file lacks under the spellings of its name
      // that lead to it: the file is read once, for the name it holds.
      {"names a file lacks, under several spellings",
       [this] {
         Meshes("h/leaf.dfs", {{"leaf", {}}});
         File("h/top.lod",
              "leaf\nh/leaf.dfs\n1\ng0\nh/leaf.dfs\n1\ng1\nH/LEAF.DFS\n1\ng2\nh\\leaf.dfs\n1\ng3\nh//leaf.dfs\n1\n"
              "g4\n./h/Leaf.dfs\n1\n");
       },
       "h/top.lod", 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    m_log.text_.clear();
    testing::internal::CaptureStdout();
    std::unique_ptr<GKMeshObject> o(LoadMeshObject("m0", c.top, 0));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(o, nullptr);
    const MeshLoadWork work = LastMeshLoadWork();
    EXPECT_EQ(CountTree(o.get()), c.objects);
    EXPECT_EQ(work.objects, c.objects);
    EXPECT_EQ(work.listReads, c.listReads);
    EXPECT_EQ(work.fileReads, c.fileReads);
    size_t notices = 0;
    for (size_t at = m_log.text_.find("would pass"); at != std::string::npos;
         at = m_log.text_.find("would pass", at + 1))
      ++notices;
    EXPECT_EQ(notices, c.limited ? 1u : 0u);
    o.reset();
    FreeAllMeshes();
  }
}

// A cut is told once a load, in words that say which it is: a tree that
// reaches the depth bound meets it at every branch (256 times for nine
// levels of 2), and a mesh attaching itself at each of its records.
TEST_F(MeshLoadingTest, CutsAreToldOnceALoad) {
  struct Case {
    const char* what;
    std::function<void()> make;  // the load is m0 in "c/top.dfs"
    std::string notice;
  };
  const Case cases[] = {
      {"nine levels of 2", [this] { Chain("c/top.dfs", 2); },
       "Notice: mesh 'm8' in 'c/top.dfs' lies past the depth of 8 nested meshes; attachments that deep are not "
       "loaded.\n"},
      {"a mesh attaching itself and its parent",
       [this] {
         Meshes("c/top.dfs",
                {{"m0", {{"m0", 0}, {"m0", 1}, {"m1", 2}, {"m1", 3}}}, {"m1", {{"m0", 0}, {"m1", 1}, {"m0", 2}}}});
       },
       "Notice: mesh 'm0' in 'c/top.dfs' attaches itself; attachments of a mesh under itself are skipped.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    m_log.text_.clear();
    for (int load = 0; load < 2; ++load) {
      std::unique_ptr<GKMeshObject> o(LoadMeshObject("m0", "c/top.dfs", 0));
      ASSERT_NE(o, nullptr);
    }
    EXPECT_EQ(LinesOf(m_log.text_, "Notice: mesh"), (std::vector<std::string>{c.notice, c.notice}));
    FreeAllMeshes();
  }
}

// Real models use each attachment record once, or a few times where a part
// they repeat has parts of its own: they load whole, as they always have.
TEST_F(MeshLoadingTest, RealModelsLoadWhole) {
  // A hull with an exhaust and four turrets of two barrels each: 13
  // objects of 6 sub-mesh records.
  Meshes("r/ship.dfs", {{"hull", {{"t", -3}, {"t", -1}, {"t", 1}, {"t", 3}, {"exhaust", 0, 4}}},
                        {"t", {{"barrel", 0.25f}, {"barrel", 0.75f}}},
                        {"barrel", {}}});
  std::unique_ptr<GKMeshObject> ship(LoadMeshObject("hull", "r/ship.dfs", 0));
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(Describe(ship.get()),
            "hull@0(t@-3(barrel@0.25 barrel@0.75) t@-1(barrel@0.25 barrel@0.75) t@1(barrel@0.25 barrel@0.75) "
            "t@3(barrel@0.25 barrel@0.75))");
  EXPECT_EQ(LastMeshLoadWork().objects, 13u);

  // A station: a hub of eight arms, each with two pods of two lights: 57
  // objects of 12 records.
  std::vector<Attach> arms;
  for (int i = 0; i < 8; ++i) arms.push_back({"arm", float(i)});
  Meshes("r/station.dfs",
         {{"hub", arms}, {"arm", {{"pod", 10}, {"pod", 11}}}, {"pod", {{"light", 20}, {"light", 21}}}, {"light", {}}});
  std::unique_ptr<GKMeshObject> station(LoadMeshObject("hub", "r/station.dfs", 0));
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(CountTree(station.get()), 57u);
  EXPECT_EQ(LastMeshLoadWork().objects, 57u);
  for (GK3DObject* arm : Children(station.get()))
    EXPECT_EQ(Describe(arm).substr(Describe(arm).find('(')), "(pod@10(light@20 light@21) pod@11(light@20 light@21))");
  EXPECT_EQ(LinesOf(m_log.text_, "Notice"), std::vector<std::string>{});
}

// A read costs its file's bytes: a pack is read again for every name asked
// of it, so a list of 256 names a 256 KiB pack lacks read 64 MiB in one
// load (with the pack's material walk, 136 s). The load reads lists and
// files only while it has read less than its byte budget; a model's own
// files, read once each, are never cut, however large. Counted: the bytes
// the load's reads took, against the sizes of the files it read.
TEST_F(MeshLoadingTest, ReadsAreHeldToTheLoadsBytes) {
  struct Sizes {
    size_t once;       // bytes of the lists and files read once
    size_t onceFiles;  // how many of those are mesh files or packs
    size_t reread;     // the size of the file read again for every name it lacks
  };
  struct Case {
    const char* what;
    std::function<Sizes()> make;  // the load is m0 in `top`
    const char* top;
    uint32_t lodFlags;
    size_t fileReads;   // 0: cut by the bytes, before the count's limit
    const char* limit;  // the one limit noticed, if any
  };
  // A "GAF Test2" pack of 256 textures and no mesh, padded to `kib`.
  auto pack = [this](size_t kib) {
    std::vector<kestest::GafPackMaterial> names;
    for (int i = 0; i < 256; ++i) names.push_back({{}, 0, 0, "t" + std::to_string(i), ""});
    kestest::GafPackWriter w("GAF Test2");
    w.Materials(names);
    while (w.Bytes().size() < kib * 1024) w.U32(0);
    File("h/big.gaf", w.Bytes());
    return w.Bytes().size();
  };
  auto ghostList = [this](const std::string& file) {
    std::string list;
    for (int i = 0; i < 256; ++i) list += "ghost" + std::to_string(i) + "\n" + file + "\n1\n";
    File("h/top.lod", list);
    return list.size();
  };
  // m0 in h/top.dfs attaching `names`, and m1, in a file padded by
  // `padding` bytes.
  auto padded = [this](const std::vector<Attach>& names, size_t padding) {
    GafGl2Writer w;
    w.Begin("PADS").Bytes(std::string(padding, '\0')).End();
    w.Begin("GOBJ").FixedName("m0");
    for (const Attach& a : names) w.Attachment(a.name, {a.x, 0, 0, 0, 0, 0, 1}, 1);
    w.Triangles("PRI2", "", OneTriangle(), {0, 1, 2}).End();
    w.Begin("GOBJ").FixedName("m1").Triangles("PRI2", "", OneTriangle(), {0, 1, 2}).End();
    const std::string bytes = w.Finish();
    File("h/top.dfs", bytes);
    return bytes.size();
  };
  const Case cases[] = {
      {"256 names a 256 KiB pack lacks", [&] { return Sizes{ghostList("h/big.gaf"), 0, pack(256)}; }, "h/top.lod", 0,
       0, "bytes of lists and mesh files"},
      // 4 MiB: every name read, as before.
      {"256 names a 16 KiB pack lacks", [&] { return Sizes{ghostList("h/big.gaf"), 0, pack(16)}; }, "h/top.lod", 0,
       256, nullptr},
      // A mesh file is read once a load: it gave the registry every mesh it
      // holds, and the names it lacks it lacks for the rest of the load.
      {"300 attachments a 512 KiB file lacks",
       [&] {
         std::vector<Attach> ghosts;
         for (int i = 0; i < 300; ++i) ghosts.push_back({"g" + std::to_string(i), 0});
         return Sizes{0, 0, padded(ghosts, 512 * 1024)};
       },
       "h/top.dfs", 0, 1, nullptr},
      {"a model with its variants and an attachment",
       [&] {
         Meshes("h/top_lod1.dfs", {{"m0_lod1", {}}, {"m1_lod1", {}}});
         Meshes("h/top_lod2.dfs", {{"m0_lod2", {}}, {"m1_lod2", {}}});
         size_t once = 0;
         for (const char* f : {"h/top_lod1.dfs", "h/top_lod2.dfs"}) {
           VfsFile* open = VfsOpen(f, "rb", nullptr);
           once += static_cast<size_t>(VfsSize(open));
           VfsClose(open);
         }
         return Sizes{once + padded({{"m1", 1}, {"m1", 2}}, 0), 3, 0};
       },
       "h/top.dfs", 3, 3, nullptr},
      {"a model whose file is larger than the budget",
       [&] { return Sizes{padded({{"m1", 1}, {"m1", 2}}, kMeshLoadByteLimit + 1024), 1, 0}; }, "h/top.dfs", 0, 1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Sizes sizes = c.make();
    m_log.text_.clear();
    testing::internal::CaptureStdout();
    std::unique_ptr<GKMeshObject> o(LoadMeshObject("m0", c.top, c.lodFlags));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(o, nullptr);
    const MeshLoadWork work = LastMeshLoadWork();
    if (c.fileReads) {
      EXPECT_EQ(work.fileReads, c.fileReads);
    } else {
      EXPECT_LT(work.fileReads, kMeshLoadFileReadLimit);
    }
    const size_t rereads = work.fileReads - sizes.onceFiles;
    EXPECT_EQ(work.bytesRead, sizes.once + rereads * sizes.reread);
    EXPECT_LE(work.bytesRead, kMeshLoadByteLimit + std::max(sizes.reread, sizes.once));
    if (sizes.reread) {
      EXPECT_LE(rereads * sizes.reread, kMeshLoadByteLimit + sizes.reread);
    }
    size_t notices = 0;
    for (size_t at = m_log.text_.find("would pass"); at != std::string::npos; at = m_log.text_.find("would pass", at + 1))
      ++notices;
    EXPECT_EQ(notices, c.limit ? 1u : 0u) << m_log.text_;
    if (c.limit) {
      EXPECT_NE(m_log.text_.find(c.limit), std::string::npos) << m_log.text_;
    }
    if (!sizes.reread) {
      EXPECT_EQ(CountTree(o.get()), 3u);  // m0 and its two m1
    }
    o.reset();
    FreeAllMeshes();
    FreeGAFMaterialCache();
  }
}

TEST_F(MeshLoadingTest, ProgressiveMeshesGiveSteeredObjects) {
  // At detail indices 19 the error is t x 2 / 76800 at any distance; the
  // thresholds put its square between levels 4 and 5.
  const float t = std::tan((m_supervisor.FieldOfView() * 3.1415927f / 360.0f / m_supervisor.Aspect()) * 0.6f);
  const float error = t * 2.0f / 76800.0f;
  const float sq = error * error;
  GKPrimitive partPrim;
  auto* wreck = new GKPMesh;  // radius 0: chosen at distance 1
  wreck->m_partprims.push_back(&partPrim);
  for (float threshold : {0.0f, sq * 0.01f, sq * 0.5f, sq * 0.9f, sq * 1.1f, error * 2, 1.0f}) {
    wreck->m_levels.push_back(std::make_unique<LevelRecord>());
    wreck->m_levels.back()->threshold = threshold;
  }
  ASSERT_TRUE(RegisterMesh(wreck, "wreck"));
  Meshes("gaf/far.dfs", {{"far", {}}});
  File("gaf/wreck.lod", "wreck\ngaf/none.dfs\n1 2/-3\nfar\ngaf/far.dfs\n-1\n");
  const int32_t scene = g_scene_lod_index, distance = g_distance_lod_index;

  struct Case {
    const char* name;
    const char* file;
    int32_t scene, distance;  // indices that the entry's offsets bring to 19
    size_t entries;
  };
  const Case cases[] = {{"WRECK", "gaf/none.dfs", 19, 19, 1}, {"ship", "gaf/wreck.lod", 17, 22, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<GKMeshObject> object(LoadMeshObject(c.name, c.file, 0));
    auto* steered = dynamic_cast<PMeshObject*>(object.get());
    ASSERT_NE(steered, nullptr);
    EXPECT_EQ(steered->m_pmesh, wreck);
    EXPECT_EQ(steered->m_progressive, 1);
    EXPECT_EQ(steered->m_lods.size(), c.entries);
    wreck->SetLevel(0);
    g_scene_lod_index = c.scene;
    g_distance_lod_index = c.distance;
    EXPECT_EQ(steered->SelectLOD(), 1.0f);
    EXPECT_EQ(steered->m_curmesh, wreck);
    EXPECT_EQ(wreck->Level(), 4);
    // Copies steer the same mesh with the same offsets.
    std::unique_ptr<GKObject> copy(steered->Clone());
    wreck->SetLevel(0);
    EXPECT_EQ(static_cast<PMeshObject*>(copy.get())->SelectLOD(), 1.0f);
    EXPECT_EQ(wreck->Level(), 4);
  }
  g_scene_lod_index = scene;
  g_distance_lod_index = distance;

  // A plain first mesh keeps the plain class, progressive meshes after it
  // included.
  File("gaf/mixed.lod", "far\ngaf/far.dfs\n1\nwreck\ngaf/none.dfs\n-1\n");
  std::unique_ptr<GKMeshObject> mixed(LoadLODMeshObject("gaf/mixed.lod"));
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(dynamic_cast<PMeshObject*>(mixed.get()), nullptr);
  EXPECT_EQ(mixed->m_lods.size(), 2u);
}

}  // namespace
