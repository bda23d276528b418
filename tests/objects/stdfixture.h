#pragma once
// Fixtures of the standard objects' tests: an engine published as the
// session's with this client as owner 1, the built-in message table, a
// registered mesh "hull" with a collision model of the same name, an event
// client that keeps what is sent, and an empty scene sound list afterwards.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/base/eventbaseclient.h"
#include "gk/messagetable.h"
#include "gk/scene/gafman.h"
#include "gk/sound/gk3dsoundobject.h"
#include "gk/vfs.h"
#include "objectengine/objectmanager.h"
#include "objects/dynamicclassmgr.h"
#include "objects/stdobject.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/objectengine/oefixture.h"
#include "tests/support/runningsound.h"
#include "wgafnet/msgbuf.h"

namespace kestest {

inline void SetParams(ParameterMap& params, std::initializer_list<std::pair<const char*, const char*>> entries) {
  for (const auto& [key, value] : entries) params.Set(key, value);
}

class RecordingEventClient : public EventBaseClient {
 public:
  struct Sent {
    EventBuf event;
    uint32_t destination;
    uint32_t flags;
  };
  RecordingEventClient() { TheEventClient = this; }
  ~RecordingEventClient() override { TheEventClient = nullptr; }
  void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t flags) override {
    sent.push_back({event, destination, flags});
  }
  void LocalEvent(int32_t, void*) override {}
  std::vector<Sent> sent;
};

// A box model of radius 10 with mass data centred at (1, 2, 3).
inline obbtest::Fixture HullModel() {
  obbtest::Fixture fx = obbtest::TreeOver({{-5, -5, -5}, {5, -5, -5}, {0, 5, 5}}, {{0, 1, 2}});
  fx.radius = 10;
  return fx;
}

class StdObjectTest : public EngineTest {
 protected:
  static constexpr uint16_t kLocal = 1;
  static constexpr uint16_t kRemote = 2;

  StdObjectTest() {
    engine.m_LocalOwner = kLocal;
    engine.m_StepMs = 32;
    engine.m_StepSeconds = 0.032f;
    engine.m_TimeMs = 5000;
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    hull = new GKMesh;
    hull->m_radius = 7;
    RegisterMesh(hull->AddRef(), "hull");
    AddModel("gaf/hull.obb", HullModel());
  }
  ~StdObjectTest() override {
    Clear3DSounds();
    engine.Clear();
    FreeAllMeshes();
    hull->Release();
    ClearOBBModelCache();
    CloseArchives();
    InstallMessageTable(nullptr, 0);
  }

  static void AddModel(const char* path, const obbtest::Fixture& fx) {
    std::vector<uint8_t> bytes = fx.Bytes();
    VfsAddMemoryFile(path, bytes.data(), bytes.size());
  }

  // A clone of a prototype of class T made from the entries, at the
  // record's state, holding one reference (given back by the fixture's
  // engine or by Drop).
  template <typename T = StdObject>
  T* Make(std::initializer_list<std::pair<const char*, const char*>> entries, uint16_t owner = kLocal,
          uint16_t serial = 1, const Float3& at = {}, const Float3& velocity = {}, const Float3& spin = {}) {
    ParameterMap params;
    SetParams(params, entries);
    T prototype(params);
    _object record;
    record.id = MakeObjectKey(owner, serial);
    record.classId = 5;
    record.position = at;
    record.velocity = velocity;
    record.angularVelocity = spin;
    auto* object = static_cast<T*>(prototype.Clone());
    object->AddRef();
    object->SetTrajectory(&record);
    return object;
  }
  // Adds the object to the world and lets the engine hold it alone.
  template <typename T>
  T* Enter(T* object, bool networked = false) {
    object->AddToWorld(networked);
    object->Release();
    return object;
  }
  void Drop(Object* object) { object->Release(); }

  GKMesh* hull = nullptr;
  // The sounds the objects' tests name play on a sound system of their own.
  std::unique_ptr<RunningSound> sound = std::make_unique<RunningSound>(
      std::vector<TestSound>{{"bump"}, {"hum", true}, {"hello"}, {"bye"}, {"buzz", true}});
};

}  // namespace kestest
