/*
 * Presents the OpenGL implementation as a DXGI adapter with a single output. The adapter's
 * description comes from the configuration, with the renderer's name and the machine's memory
 * filling in what is left empty or zero. The output lists display modes from the X server when the
 * EGL display has an X11 connection, and from the configuration otherwise. Each object holds a
 * reference on its parent, which GetParent queries for the interface asked for.
 */
#include "platform/d3d11/adapter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/trace.h"
#include "platform/window.h"

namespace kd3d11 {

Adapter::Adapter(IDXGIFactory1* factory, std::shared_ptr<EglDisplay> display)
    : m_factory(factory), m_display(std::move(display)) {
  // Balanced by the Release in the destructor; without it the factory could go away while
  // GetParent still needs it.
  m_factory->AddRef();
}

Adapter::~Adapter() { m_factory->Release(); }

HRESULT Adapter::QueryInterface(REFIID riid, void** out) {
  const bool known =
      riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIAdapter || riid == IID_IDXGIAdapter1;
  return Answer(known ? static_cast<IDXGIAdapter1*>(this) : nullptr, out);
}

HRESULT Adapter::GetParent(REFIID riid, void** ppParent) {
  if (!ppParent) return E_INVALIDARG;
  return m_factory->QueryInterface(riid, ppParent);
}

HRESULT Adapter::EnumOutputs(UINT Output, IDXGIOutput** ppOutput) {
  Trace("EnumOutputs");
  if (!ppOutput) return E_INVALIDARG;
  *ppOutput = nullptr;
  // Only index 0 exists; a caller that counts upwards stops at this result.
  if (Output != 0) return DXGI_ERROR_NOT_FOUND;
  *ppOutput = new class Output(this);
  return S_OK;
}

HRESULT Adapter::GetDesc1(DXGI_ADAPTER_DESC1* pDesc) {
  Trace("GetDesc1");
  if (!pDesc) return E_INVALIDARG;
  const Config config = GetConfig();
  std::memset(pDesc, 0, sizeof *pDesc);
  std::u16string text = config.adapterDescription;
  // Each byte of the renderer's name becomes one UTF-16 unit. The cast to unsigned char keeps a
  // byte above 127 from being sign-extended to 0xFFxx.
  if (text.empty())
    for (char c : m_display->Info().renderer) text.push_back(static_cast<unsigned char>(c));
  // One element is held back, so the zero left by the memset ends even a text that had to be cut.
  const size_t n = std::min(text.size(), std::size(pDesc->Description) - 1);
  std::copy_n(text.begin(), n, pDesc->Description);
  pDesc->VendorId = config.vendorId;
  pDesc->DeviceId = config.deviceId;
  pDesc->SubSysId = config.subSysId;
  pDesc->Revision = config.revision;
  pDesc->DedicatedVideoMemory = config.dedicatedVideoMemory;
  pDesc->DedicatedSystemMemory = config.dedicatedSystemMemory;
  pDesc->SharedSystemMemory = config.sharedSystemMemory;
  if (!pDesc->SharedSystemMemory) {
    // As the system does: half the machine's memory may be shared.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, and the field then stays 0. The cast makes the product a
    // SIZE_T: 4194304 pages of 4096 bytes are 16 GiB, of which 8 GiB are reported.
    if (pages > 0 && pageSize > 0) pDesc->SharedSystemMemory = static_cast<SIZE_T>(pages) * pageSize / 2;
  }
  pDesc->AdapterLuid = {1, 0};
  // The OpenGL implementation counts as hardware, even Mesa's llvmpipe.
  pDesc->Flags = DXGI_ADAPTER_FLAG_NONE;
  return S_OK;
}

namespace {

// Compares fractions by cross-multiplying, without rounding: 60000/1001 is below 60/1 because
// 60000 * 1 < 60 * 1001 = 60060. The products need 64 bits, as both factors may use all 32.
bool RefreshLess(const DXGI_RATIONAL& a, const DXGI_RATIONAL& b) {
  return uint64_t{a.Numerator} * b.Denominator < uint64_t{b.Numerator} * a.Denominator;
}

// The X output's modes as DXGI lists them: ascending, each once, the rate
// in lowest terms (60 Hz where the server does not tell).
std::vector<DXGI_MODE_DESC> X11Modes() {
  std::vector<DXGI_MODE_DESC> modes;
  for (const plat::DisplayMode& m : plat::OutputDisplayModes()) {
    if (m.width <= 0 || m.height <= 0) continue;
    DXGI_RATIONAL rate{m.refreshNumerator, m.refreshDenominator};
    if (!rate.Numerator || !rate.Denominator) rate = {60, 1};
    // Both parts are nonzero here, so the divisor is at least 1. For 59940/1000 it is 20, which
    // gives 2997/50.
    const UINT divisor = std::gcd(rate.Numerator, rate.Denominator);
    rate = {rate.Numerator / divisor, rate.Denominator / divisor};
    modes.push_back({static_cast<UINT>(m.width), static_cast<UINT>(m.height), rate, DXGI_FORMAT_B8G8R8A8_UNORM,
                     DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE, DXGI_MODE_SCALING_UNSPECIFIED});
  }
  auto less = [](const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b) {
    if (a.Width != b.Width) return a.Width < b.Width;
    if (a.Height != b.Height) return a.Height < b.Height;
    return RefreshLess(a.RefreshRate, b.RefreshRate);
  };
  // Sorting has to come first, since std::unique drops only neighbouring duplicates; two modes
  // count as equal when neither is less than the other.
  std::sort(modes.begin(), modes.end(), less);
  modes.erase(std::unique(modes.begin(), modes.end(),
                          [&](const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b) { return !less(a, b) && !less(b, a); }),
              modes.end());
  return modes;
}

}  // namespace

Output::Output(IDXGIAdapter1* adapter) : m_adapter(adapter) { m_adapter->AddRef(); }

Output::~Output() { m_adapter->Release(); }

HRESULT Output::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIOutput;
  return Answer(known ? static_cast<IDXGIOutput*>(this) : nullptr, out);
}

HRESULT Output::GetParent(REFIID riid, void** ppParent) {
  if (!ppParent) return E_INVALIDARG;
  return m_adapter->QueryInterface(riid, ppParent);
}

// A format other than the two 32-bit ones is no error: it gives an empty list, a count of 0 and
// S_OK.
HRESULT Output::GetDisplayModeList(DXGI_FORMAT EnumFormat, UINT, UINT* pNumModes, DXGI_MODE_DESC* pDesc) {
  Trace("GetDisplayModeList");
  if (!pNumModes) return DXGI_ERROR_INVALID_CALL;
  // The desktop's modes are 32-bit colour, offered in either byte order.
  std::vector<DXGI_MODE_DESC> modes;
  if (EnumFormat == DXGI_FORMAT_B8G8R8A8_UNORM || EnumFormat == DXGI_FORMAT_R8G8B8A8_UNORM) {
    // The downcast relies on the output having been made by an Adapter, as EnumOutputs does.
    const bool x11 = static_cast<Adapter*>(m_adapter)->Display()->X11Display() != nullptr;
    for (DXGI_MODE_DESC mode : x11 ? X11Modes() : GetConfig().outputModes) {
      if (mode.Format != DXGI_FORMAT_B8G8R8A8_UNORM && mode.Format != DXGI_FORMAT_R8G8B8A8_UNORM) continue;
      // Modes of either byte order are relabelled with the requested format, so both formats get
      // the same list.
      mode.Format = EnumFormat;
      modes.push_back(mode);
    }
  }
  const auto count = static_cast<UINT>(modes.size());
  if (!pDesc) {
    *pNumModes = count;
    return S_OK;
  }
  // The count is the array's capacity on entry and the number written on return: room for 4 with
  // 10 modes writes 4 and gives DXGI_ERROR_MORE_DATA.
  const UINT written = std::min(*pNumModes, count);
  std::copy_n(modes.begin(), written, pDesc);
  *pNumModes = written;
  return written < count ? DXGI_ERROR_MORE_DATA : S_OK;
}

}  // namespace kd3d11
