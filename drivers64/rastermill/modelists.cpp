// Adapters and their display modes.
#include "drivers64/rastermill/modelists.h"

#include <algorithm>
#include <cstdio>

#include "drivers64/rastermill/hostservices.h"

namespace rastermill {
namespace {

// More modes than any output offers; a longer answer is cut here.
constexpr UINT kMaxModes = 4096;
constexpr UINT kMinWidth = 1024;
constexpr UINT kMinHeight = 600;

// Whole hertz, rounded down: 60000/1001 gives 59. A zero denominator gives 0 instead of a division
// by zero.
UINT RefreshQuotient(const DXGI_RATIONAL& r) { return r.Denominator ? r.Numerator / r.Denominator : 0; }

// Asks twice: first for the number of modes, then for the modes themselves. The list can grow
// between the calls and the count may have been cut, so DXGI_ERROR_MORE_DATA still counts as an
// answer; other failures give an empty list.
std::vector<DXGI_MODE_DESC> OutputModes(IDXGIOutput* output) {
  UINT count = 0;
  if (FAILED(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, nullptr))) return {};
  count = std::min(count, kMaxModes);
  std::vector<DXGI_MODE_DESC> modes(count);
  if (count == 0) return modes;
  const HRESULT hr = output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, modes.data());
  if (FAILED(hr) && hr != DXGI_ERROR_MORE_DATA) return {};
  // The second call may report fewer modes than the first; the unfilled tail is dropped.
  modes.resize(std::min<size_t>(count, modes.size()));
  return modes;
}

}  // namespace

bool CompareModes(const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b) {
  if (a.Width != b.Width) return a.Width < b.Width;
  if (a.Height != b.Height) return a.Height < b.Height;
  if (a.Format != b.Format) return a.Format < b.Format;
  return RefreshQuotient(a.RefreshRate) < RefreshQuotient(b.RefreshRate);
}

// With the input in CompareModes order, the first of a size has the lowest refresh quotient:
// 1920x1080 at 59, 60 and 144 keeps 59.
std::vector<DXGI_MODE_DESC> FilterModes(const std::vector<DXGI_MODE_DESC>& sorted) {
  std::vector<DXGI_MODE_DESC> kept;
  for (const DXGI_MODE_DESC& m : sorted) {
    if (m.Format != DXGI_FORMAT_B8G8R8A8_UNORM || m.Height < kMinHeight || m.Width < kMinWidth) continue;
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const DXGI_MODE_DESC& k) { return k.Width == m.Width && k.Height == m.Height; });
    if (!seen) kept.push_back(m);
  }
  return kept;
}

void AdapterModeLists::Enumerate(IDXGIFactory1* factory) {
  Free();
  if (!factory) return;
  for (UINT i = 0;; ++i) {
    ComRef<IDXGIAdapter1> adapter;
    if (factory->EnumAdapters1(i, adapter.Out()) == DXGI_ERROR_NOT_FOUND || !adapter) break;
    ComRef<IDXGIOutput> output;
    // Only the first output is read, and an adapter without one is skipped, so a list index need
    // not be the factory's index: outputs on adapters 0 and 2 alone make lists 0 and 1.
    if (FAILED(adapter->EnumOutputs(0, output.Out())) || !output) continue;
    std::vector<DXGI_MODE_DESC> modes = OutputModes(output.Get());
    // Stable, so modes that tie, such as 59/1 and 60000/1001, keep the output's order.
    std::stable_sort(modes.begin(), modes.end(), CompareModes);

    auto entry = std::make_unique<Entry>();
    for (const DXGI_MODE_DESC& m : FilterModes(modes)) {
      ModeRecord record;
      record.width = m.Width;
      record.height = m.Height;
      record.bitsPerPixel = 32;
      record.flags = 2;
      record.reserved = 0;
      entry->modes.push_back(record);
      Label label{};
      std::snprintf(label.text, sizeof label.text, "%dx%d", static_cast<int>(m.Width), static_cast<int>(m.Height));
      entry->labels.push_back(label);
      DriverLog(0, "%s: format = %u, s1=%d, s2=%d, n=%u, d=%u\n", label.text, static_cast<unsigned>(m.Format),
                static_cast<int>(m.Scaling), static_cast<int>(m.ScanlineOrdering), m.RefreshRate.Numerator,
                m.RefreshRate.Denominator);
    }
    // Pointers are taken only once all labels are in, since a growing vector would move their
    // text. The header points into the entry's own vectors, and the entry keeps its heap address
    // when m_lists grows.
    for (Label& label : entry->labels) entry->labelPointers.push_back(label.text);
    entry->labelPointers.push_back(nullptr);
    entry->header.description = kDriverName;
    entry->header.labels = entry->labelPointers.data();
    entry->header.modes = entry->modes.empty() ? nullptr : entry->modes.data();
    entry->header.count = static_cast<int32_t>(entry->modes.size());
    entry->adapter = std::move(adapter);
    m_lists.push_back(std::move(entry));
  }
}

// The headers given out by List, and the labels and modes they point to, end here; Enumerate does
// this first.
void AdapterModeLists::Free() { m_lists.clear(); }

// An empty list may have null modes, which the loop then never reads. With 800x600 entries of 16
// bits at 2 and 3 and none of 32 bits, the result is 3.
int32_t FindDefaultMode(const ModeList& list) {
  int32_t other = -1;
  for (int32_t i = 0; i < list.count; ++i) {
    const ModeRecord& m = list.modes[i];
    if (m.width != 800 || m.height != 600) continue;
    if (m.bitsPerPixel == 32) return i;
    other = i;
  }
  return other;
}

}  // namespace rastermill
