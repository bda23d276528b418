#pragma once
// Fixtures of the object engine's tests: an object that writes what it is
// asked to do into a shared journal, a network client that records what the
// engine sends, a class registry of fake families, and an engine published
// as the session's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "gk/logrepeats.h"
#include "objectengine/objectdef.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/support/capturedlog.h"
#include "wgafnet/clientif.h"
#include "wgafnet/msgbuf.h"

namespace kestest {

// What the objects were asked to do, in order: "<event> <owner>:<serial>".
struct ObjectJournal {
  std::vector<std::string> lines;
  int deleted = 0;

  void Note(const char* event, const Object* object) {
    lines.push_back(std::string(event) + " " + std::to_string(object->Owner()) + ":" +
                    std::to_string(object->Serial()));
  }
  // The lines of one event, in order.
  std::vector<std::string> Of(const char* event) const {
    std::vector<std::string> out;
    const std::string prefix = std::string(event) + " ";
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    }
    return out;
  }
};

class CountingObject : public Object {
 public:
  CountingObject(ObjectJournal* journal, uint16_t owner, uint16_t serial) : m_journal(journal) {
    id = MakeObjectKey(owner, serial);
  }
  ~CountingObject() override {
    if (!m_journal) return;
    ++m_journal->deleted;
    m_journal->Note("delete", this);
  }

  void AddedToWorld() override {
    Note("added");
    Object::AddedToWorld();
    if (onAdded) onAdded(this);
  }
  void RemovedFromWorld() override {
    Note("removed");
    Object::RemovedFromWorld();
    if (onRemoved) onRemoved(this);
  }
  void Simulate() override {
    Note("simulate");
    if (onStep) onStep(this);
  }
  void Predict() override {
    Note("predict");
    if (onStep) onStep(this);
  }
  // The state: the serial and the owner, then `extraStateBytes` bytes.
  void WriteState(EncodeBuffer* buffer) override {
    buffer->PutShort(Serial(), 8);
    buffer->PutShort(Owner(), 7);
    for (int i = 0; i < extraStateBytes; ++i) buffer->PutByte(static_cast<uint32_t>(i), 12);
  }
  Object* Clone() override { return new CountingObject(*this); }

  std::function<void(CountingObject*)> onStep;
  std::function<void(CountingObject*)> onAdded;
  std::function<void(CountingObject*)> onRemoved;
  int extraStateBytes = 0;

 protected:
  CountingObject(const CountingObject& prototype) : Object(prototype), m_journal(prototype.m_journal) {}

 private:
  void Note(const char* event) {
    if (m_journal) m_journal->Note(event, this);
  }
  ObjectJournal* m_journal;
};

// The state bytes WriteState gives for the object, as the engine closes them.
inline std::vector<uint8_t> StateBytes(Object& object, int32_t* bits = nullptr) {
  EventBuf buffer;
  buffer.Grow(192);
  object.WriteState(&buffer);
  buffer.FinishWrite();
  if (bits) *bits = buffer.BitLength();
  return std::vector<uint8_t>(buffer.m_buf, buffer.m_buf + buffer.m_len);
}

class RecordingNetwork : public NetworkIF {
 public:
  struct Message {
    std::string kind;
    uint16_t owner = 0;
    uint16_t serial = 0;
    uint32_t code = 0;  // class id of an add, request code of a server request
    std::vector<uint8_t> bytes;
    int32_t bits = 0;
  };
  std::vector<Message> sent;
  bool loggedIn = true;
  // A test's received packet is parsed while a span of this is open.
  GKLogRepeats packetLines;
  GKLogRepeats* PacketLines() override { return packetLines.InSpan() ? &packetLines : nullptr; }

  std::vector<Message> Of(const std::string& kind) const {
    std::vector<Message> out;
    for (const Message& message : sent) {
      if (message.kind == kind) out.push_back(message);
    }
    return out;
  }

  int32_t Connect(const char*, const char*, const char*, uint8_t) override { return 0; }
  void Shutdown() override {}
  bool IsLoggedIn() const override { return loggedIn; }
  int SetOption(int, intptr_t) override { return 0; }
  void AddObject(uint16_t owner, uint16_t serial, uint16_t classId, const EncodeBuffer* state) override {
    Record("add", owner, serial, classId, state);
  }
  void RemoveObject(uint16_t owner, uint16_t serial) override { Record("remove", owner, serial, 0, nullptr); }
  void UpdateObject(uint16_t owner, uint16_t serial, const EncodeBuffer* state) override {
    Record("update", owner, serial, 0, state);
  }
  void Reserved() override {}
  void SendGameEvent(uint32_t, const EncodeBuffer*, uint32_t) override {}
  void SendServerRequest(uint8_t code, const EncodeBuffer* data) override { Record("request", 0, 0, code, data); }
  uint32_t GetStat(int) override { return 0; }
  int PassThrough(intptr_t, intptr_t) override { return 0; }

 private:
  void Record(const char* kind, uint16_t owner, uint16_t serial, uint32_t code, const EncodeBuffer* data) {
    Message message{kind, owner, serial, code, {}, 0};
    if (data) {
      message.bytes.assign(data->m_buf, data->m_buf + data->m_len);
      message.bits = data->BitLength();
    }
    sent.push_back(std::move(message));
  }
};

// A family definition whose prototype is a CountingObject.
class FakeDef : public ObjectDef {
 public:
  FakeDef(ObjectJournal* journal, int32_t type) : m_journal(journal) {
    genericType = type;
    category = 3;
  }
  void BuildPrototype() override {
    ++builds;
    if (!prototype) SetPrototype(new CountingObject(m_journal, 0, 0));
  }
  int builds = 0;

 private:
  ObjectJournal* m_journal;
};

// Families "Fake" and "Other"; generic types "Generic", "Ship", "Weapon", "Fixed".
class FakeClassDefs : public ObjectClassDefs {
 public:
  explicit FakeClassDefs(ObjectJournal* journal) : m_journal(journal) {}
  ObjectDef* CreateClass(const char* className, const char* genericTypeName) override {
    if (!className || (std::string(className) != "Fake" && std::string(className) != "Other")) return nullptr;
    static const char* const kTypes[] = {"Generic", "Ship", "Weapon", "Fixed"};
    for (int32_t type = 0; type < 4; ++type) {
      if (genericTypeName && std::string(genericTypeName) == kTypes[type]) return new FakeDef(m_journal, type);
    }
    return nullptr;
  }

 private:
  ObjectJournal* m_journal;
};

// Assertion reports seen while it lives.
struct CapturedAsserts {
  std::vector<std::string> expressions;
  GKAssertHook old;
  CapturedAsserts() {
    old = SetAssertHook([this](const char*, unsigned, const char* expression) { expressions.push_back(expression); });
  }
  ~CapturedAsserts() { SetAssertHook(old); }
};

// An engine published as the session's, with a recording network client,
// level 1 log lines captured, and no assertion report expected.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    g_object_engine = &engine;
    engine.m_Network = &network;
    g_log_verbosity = 1;
  }
  ~EngineTest() override {
    engine.Clear();
    engine.m_Network = nullptr;
    g_object_engine = nullptr;
    g_log_verbosity = 0;
  }
  void TearDown() override { EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions.front(); }

  // A new object of the journal; the caller's reference is not counted.
  CountingObject* Make(uint16_t owner, uint16_t serial) { return new CountingObject(&journal, owner, serial); }
  // Steps once at the next step time.
  void Step() {
    engine.m_TimeMs += engine.m_StepMs;
    engine.Interact();
    engine.Update();
  }

  ObjectJournal journal;
  CapturedLog log;
  CapturedAsserts asserts;
  RecordingNetwork network;
  ObjectEngine engine;
};

}  // namespace kestest
