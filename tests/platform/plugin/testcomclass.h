#pragma once
// The class the test plug-in offers through KesCreateComObject: a counter
// with one interface of its own besides IUnknown.
#include "platform/audio/comtypes.h"

namespace kestest {

constexpr sndapi::CLSID CLSID_TestCounter{0x6B657301, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr sndapi::IID IID_ITestCounter{0x6B657301, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

class ITestCounter : public sndapi::IUnknown {
 public:
  virtual int Next() = 0;
};

}  // namespace kestest
