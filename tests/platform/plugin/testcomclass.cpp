// A class of the plug-in made by class id through the platform's object
// creation: the way the sound interfaces' stand-ins offer their classes.
#include "tests/platform/plugin/testcomclass.h"

#include <new>

using namespace sndapi;

namespace {

class Counter : public ComObject<kestest::ITestCounter> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    void* found = nullptr;
    if (riid == IID_IUnknown || riid == kestest::IID_ITestCounter) found = static_cast<kestest::ITestCounter*>(this);
    return Answer(found, out);
  }
  int Next() override { return ++m_value; }

 private:
  int m_value = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT KesCreateComObject(const CLSID* clsid, const IID* iid,
                                                                           void** object) {
  if (!clsid || !iid || !object) return E_POINTER;
  *object = nullptr;
  if (*clsid != kestest::CLSID_TestCounter) return REGDB_E_CLASSNOTREG;
  auto* counter = new (std::nothrow) Counter();
  if (!counter) return E_OUTOFMEMORY;
  const HRESULT hr = counter->QueryInterface(*iid, object);
  counter->Release();
  return hr;
}
