#pragma once
// Pieces the whole-frame pixel tests put in front of the plug-in: a nav
// point the HUD marks and a button image of one colour.
#include <cstdint>
#include <string>

#include "objects/object.h"

namespace rmtest {

// A nav point of type 20 and radius 10 with nav icon 0.
class NavPoint : public Object {
 public:
  Object* Clone() override { return new NavPoint(*this); }
  bool Do(int command, void* data) override {
    if (!data) return false;
    switch (command) {
      case 84:
      case 88:
        *static_cast<int32_t*>(data) = command == 84 ? 20 : 0;
        return true;
      case 90:
        *static_cast<float*>(data) = 10.0f;
        return true;
      default:
        return false;
    }
  }
};

// A 16 x 16 uncompressed TGA of one opaque colour, top row first.
inline std::string SolidTga(uint8_t r, uint8_t g, uint8_t b) {
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = 16;
  file[14] = 16;
  file[16] = 32;
  file[17] = 0x28;
  const std::string pixel{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), '\xff'};
  for (int i = 0; i < 16 * 16; ++i) file += pixel;
  return file;
}

}  // namespace rmtest
