// Ships as a class definition and the server describe them: the class's
// "ActivePorts" text and the descriptions of its mesh's named nodes make the
// port list (exhaust points, damage effects and inactive port nodes on the
// way), then the ship reads received states, with the engine stepping
// between them.
#include <functional>
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "gk/scene/gafman.h"
#include "gk/vfs.h"
#include "objectengine/oe.h"
#include "objects/nodedescription.h"
#include "objects/parametermap.h"
#include "objects/stdship.h"
#include "tests/objectengine/obbfixture.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint16_t kRemote = 2;
constexpr int kMaxNodes = 8;
constexpr int kMaxStates = 6;

ObjectEngine& Engine() {
  static ObjectEngine* engine = new ObjectEngine();
  return *engine;
}

GKMesh* g_hull = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_object_engine = &Engine();
  InstallMessageTable(g_default_message_table, kMessageTableCount);
  // The ship's mesh "hull" and its collision model, a box of radius 10.
  g_hull = new GKMesh;
  g_hull->m_radius = 7;
  RegisterMesh(g_hull->AddRef(), "hull");
  obbtest::Fixture model = obbtest::TreeOver({{-5, -5, -5}, {5, -5, -5}, {0, 5, 5}}, {{0, 1, 2}});
  model.radius = 10;
  static const std::vector<uint8_t> bytes = model.Bytes();
  VfsAddMemoryFile("gaf/hull.obb", bytes.data(), bytes.size());
  return 0;
}

// Input: the radius choice and engine time (one and four bytes), the node
// count (one byte), per node its name and description (each behind a 16-bit
// length) and flags (one byte), the "ActivePorts" text behind a 16-bit
// length, then states as the object state target takes them (last bits, a
// piece).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t radius = in.U8();
  ObjectEngine& engine = Engine();
  engine.m_TimeMs = static_cast<int32_t>(in.U32());
  g_hull->m_attachments.clear();
  const int nodes = in.U8() % (kMaxNodes + 1);
  for (int i = 0; i < nodes; ++i) {
    MeshAttachment node;
    node.name = std::string(in.Piece());
    node.properties = std::string(in.Piece());
    node.type = in.U8();
    node.orientation = {0, 0.6f, 0, 0.8f};
    ParseNodeDescription(node.properties.c_str());
    g_hull->m_attachments.push_back(std::make_shared<MeshAttachment>(std::move(node)));
  }
  const std::string ports(in.Piece());

  ParameterMap params;
  params.Set("MeshName", "hull");
  params.Set("MeshFile", "gaf/hull.dfs");
  params.Set("ActivePorts", ports.c_str());
  StdShip prototype(params);
  _object record;
  record.id = MakeObjectKey(kRemote, 1);
  record.classId = 5;
  auto* ship = static_cast<StdShip*>(prototype.Clone());
  ship->AddRef();
  ship->SetTrajectory(&record);
  // Large ships send their motion as whole floats, small ones quantised.
  if (radius & 1) ship->radius = 500;
  if (radius & 2) ship->AddToWorld(true);

  for (int n = 0; n < kMaxStates && !in.Empty(); ++n) {
    const int lastBits = in.U8() % 8;
    const std::string_view state = in.Piece();
    std::unique_ptr<uint8_t[]> copy(new uint8_t[state.size() + 1]);
    std::copy(state.begin(), state.end(), copy.get());
    EncodeBuffer buffer;
    buffer.m_buf = copy.get();
    buffer.m_size = buffer.m_len = static_cast<int32_t>(state.size());
    buffer.m_lastbits = lastBits;
    buffer.StartRead();
    ship->ReadState(&buffer);
    if (radius & 2) {
      engine.m_TimeMs = static_cast<int32_t>(static_cast<uint32_t>(engine.m_TimeMs) + uint32_t(engine.m_StepMs));
      engine.Interact();
      engine.Update();
    }
  }
  ship->Release();
  engine.Clear();
  return 0;
}
