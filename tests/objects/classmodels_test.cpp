// The models of a class's objects: every object of a class copies its
// class's model tree and draws it every frame, so a tree is paid once for
// each object in the world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/scene/gkmeshobject.h"
#include "gk/vfs.h"
#include "objects/dynamicclassmgr.h"
#include "tests/objects/stdfixture.h"
#include "tools/gafgl2writer.h"

using kestest::StdObjectTest;

namespace {

struct ModelMesh {
  std::string name;
  std::vector<std::string> attached;  // sub-meshes, in order
};

class ClassModelTest : public StdObjectTest {
 protected:
  ClassModelTest() {
    g_object_manager = &manager;
    manager.m_ClassDefs = &TheDynamicClassMGR();
  }
  ~ClassModelTest() override {
    engine.Clear();
    manager.ClearDefinitions();
    g_object_manager = nullptr;
    for (const std::string& file : m_files) VfsRemoveFile(file.c_str());
  }

  // A gafgl2 file of one-triangle meshes with their sub-mesh attachments.
  void File(const std::string& file, const std::vector<ModelMesh>& meshes) {
    gafgl2::GafGl2Writer w;
    for (const ModelMesh& mesh : meshes) {
      w.Begin("GOBJ").FixedName(mesh.name);
      float x = 0;
      for (const std::string& name : mesh.attached) w.Attachment(name, {x++, 0, 0, 0, 0, 0, 1}, 1);
      w.Triangles("PRI2", "", gafgl2::OneTriangle(), {0, 1, 2}).End();
    }
    const std::string bytes = w.Finish();
    VfsAddMemoryFile(file.c_str(), bytes.data(), bytes.size());
    m_files.push_back(file);
  }
  uint32_t Define(const char* name, const char* mesh, const char* file) {
    ParameterMap params;
    kestest::SetParams(params, {{"MeshName", mesh}, {"MeshFile", file}, {"NoOG", "1"}, {"Mass", "900"}});
    DefDescription description;
    description.name = name;
    description.className = "StdShipClass";
    description.genericTypeName = "Ship";
    return manager.DefineClass(description, params, kNoClassId);
  }
  // The mesh objects of N objects of the class, as the server adds them.
  size_t MeshObjectsOf(uint32_t classId, int n) {
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
      _object record;
      record.classId = static_cast<int32_t>(classId);
      record.id = MakeObjectKey(kRemote, static_cast<uint16_t>(i + 1));
      Object* object = manager.CreateObject(&record);
      if (!object) return 0;
      auto* standard = dynamic_cast<StdObject*>(object);
      if (standard && standard->mesh) total += Count(standard->mesh);
      object->Release();
    }
    return total;
  }
  static size_t Count(GK3DObject* o) {
    size_t n = dynamic_cast<GKMeshObject*>(o) ? 1 : 0;
    for (GK3DObject* c = o->m_child; c; c = c->m_sibling) n += Count(c);
    return n;
  }

  ObjectManager manager;
  std::vector<std::string> m_files;
};

// A freighter's file of nine meshes, each attaching the next three times
// (24 records), made 3,280 objects for its class's prototype and again for
// every freighter; a real freighter of four engine pods with two nozzles
// each (6 records) is 13 objects a freighter, as it always was.
TEST_F(ClassModelTest, EveryObjectOfAClassHoldsAFewObjectsForEachRecordOfItsFile) {
  std::vector<ModelMesh> chain;
  for (int level = 0; level < 9; ++level) {
    ModelMesh mesh{"m" + std::to_string(level), {}};
    if (level < 8) mesh.attached.assign(3, "m" + std::to_string(level + 1));
    chain.push_back(mesh);
  }
  File("gaf/fanout.dfs", chain);
  File("gaf/freighter.dfs",
       {{"freighter", {"pod", "pod", "pod", "pod"}}, {"pod", {"nozzle", "nozzle"}}, {"nozzle", {}}});
  const uint32_t fanout = Define("ship_fanout", "m0", "gaf/fanout.dfs");
  const uint32_t freighter = Define("ship_freighter", "freighter", "gaf/freighter.dfs");
  ASSERT_NE(fanout, kNoClassId);
  ASSERT_NE(freighter, kNoClassId);
  for (int n : {1, 8, 64}) {
    SCOPED_TRACE(n);
    // At most 8 objects for the top mesh and for each of the 24 records.
    const size_t held = MeshObjectsOf(fanout, n);
    EXPECT_LE(held, static_cast<size_t>(n) * 8 * (1 + 24));
    EXPECT_GE(held, static_cast<size_t>(n));
    EXPECT_EQ(MeshObjectsOf(freighter, n), static_cast<size_t>(n) * 13);
  }
}

}  // namespace
