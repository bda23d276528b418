#pragma once
// Fixtures of the HUD's frame and drawing tests: objects that answer the
// HUD's object commands from tables the test fills, on the radar fixture.
#include <map>
#include <memory>
#include <string>

#include "objects/stdobject.h"
#include "tests/iuplua5/radarfixture.h"

namespace radartest {

// A standard object whose answers to chosen commands the test sets: 32-bit
// integers, floats, a pointer to an object (25) and a name (5).
class AnsweringObject : public StdObject {
 public:
  explicit AnsweringObject(const ParameterMap& params) : StdObject(params) {}
  Object* Clone() override { return new AnsweringObject(*this); }
  bool Do(int command, void* data) override {
    if (data) {
      if (const auto i = ints.find(command); i != ints.end()) {
        *static_cast<int32_t*>(data) = i->second;
        return true;
      }
      if (const auto f = floats.find(command); f != floats.end()) {
        *static_cast<float*>(data) = f->second;
        return true;
      }
      if (command == 25 && homing) {
        *static_cast<Object**>(data) = homing;
        return true;
      }
      if (command == 5 && !name.empty()) {
        *static_cast<const char**>(data) = name.c_str();
        return true;
      }
      if (command == 57 && noSceneNode) return false;
    }
    return StdObject::Do(command, data);
  }
  std::map<int, int32_t> ints;
  std::map<int, float> floats;
  Object* homing = nullptr;
  std::string name;
  bool noSceneNode = true;

 private:
  AnsweringObject(const AnsweringObject& other) = default;
};

class HudTest : public RadarTest {
 protected:
  // An object of the category in the world at the point.
  AnsweringObject* ObjectAt(int32_t category, uint16_t owner, uint16_t serial, const Float3& at) {
    AnsweringObject* object = Make<AnsweringObject>({}, owner, serial, at);
    object->category = category;
    return Enter(object);
  }
  // A nav point (category 13) with its blip type, radius and name.
  AnsweringObject* NavAt(uint16_t serial, const Float3& at, int32_t type, float radius, const char* name = "") {
    AnsweringObject* nav = ObjectAt(13, kEnemy, serial, at);
    nav->ints[84] = type;
    nav->floats[90] = radius;
    nav->name = name;
    return nav;
  }
};

}  // namespace radartest
