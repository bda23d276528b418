#pragma once
// The adapters that have an output and the display-mode list of each: one
// ModeRecord and one "%dx%d" label per size of at least 1024x600 that the
// output offers in DXGI_FORMAT_B8G8R8A8_UNORM.
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers64/rastermill/comref.h"
#include "include/modelist.h"
#include "platform/d3d11/dxgi.h"

namespace rastermill {

// The description every mode list names.
constexpr const char* kDriverName = "Rastermill GKGL driver";

// Width, then height, then format, then refresh rate (the integer quotient).
bool CompareModes(const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b);

// The records kept of a sorted mode list: only B8G8R8A8 modes of at least
// 1024x600, the first of each size.
std::vector<DXGI_MODE_DESC> FilterModes(const std::vector<DXGI_MODE_DESC>& sorted);

class AdapterModeLists {
 public:
  AdapterModeLists() = default;
  AdapterModeLists(const AdapterModeLists&) = delete;
  AdapterModeLists& operator=(const AdapterModeLists&) = delete;

  // Enumerates the factory's adapters (logging each kept mode).
  void Enumerate(IDXGIFactory1* factory);
  // Releases every list and adapter.
  void Free();

  size_t Count() const { return m_lists.size(); }
  IDXGIAdapter1* Adapter(size_t i) const { return m_lists[i]->adapter.Get(); }
  // The header of adapter i's list; the storage stays with this object.
  const ModeList& List(size_t i) const { return m_lists[i]->header; }

 private:
  struct Label {
    char text[32];  // each label in its own 32-byte block
  };
  struct Entry {
    ComRef<IDXGIAdapter1> adapter;
    std::vector<ModeRecord> modes;
    std::vector<Label> labels;
    std::vector<char*> labelPointers;  // null-terminated
    ModeList header;
  };

  std::vector<std::unique_ptr<Entry>> m_lists;
};

// The first 800x600 mode of 32 bits, else the last 800x600 mode of another
// depth, else -1.
int32_t FindDefaultMode(const ModeList& list);

}  // namespace rastermill
