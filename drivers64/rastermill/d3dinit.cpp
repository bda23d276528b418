// Adapters, display modes, the device and the swap chain.
#include <cstdio>
#include <iterator>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/narrowtext.h"
#include "platform/cnames.h"
#include "platform/message.h"

namespace rastermill {
namespace {

constexpr const char* kSource = "d3dinit";
constexpr const char* kUnknownQuery = "unknown query";

// The probe offers this one level and no fallback, so a device that cannot reach 11_0 makes
// ProbeDevice fail.
constexpr D3D_FEATURE_LEVEL kProbeLevels[] = {D3D_FEATURE_LEVEL_11_0};
// Highest first: D3D11CreateDevice tries the levels in array order and settles on the first it can
// make, so another order could give a capable card a lower level.
constexpr D3D_FEATURE_LEVEL kDeviceLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                               D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

// The shared answer buffer of Query.
char g_answer[1024];

unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }

std::string Description(const DXGI_ADAPTER_DESC1& desc, size_t maxBytes) {
  return NarrowText(desc.Description, std::size(desc.Description), maxBytes);
}

}  // namespace

// ---------------------------------------------------------------- mode lists

void CDirectX::BuildModeLists() {
  m_modeList = ModeList{};
  m_adapters.Enumerate(m_factory.Get());
  MakeModeListCurrent(0);
}

void CDirectX::FreeModeLists() {
  m_modeList = ModeList{};
  m_adapters.Free();
}

// Replaces m_modeList, so a pointer from GetModeList stays good but shows the new list. An index
// past the last adapter gives a default list rather than an error.
void CDirectX::MakeModeListCurrent(size_t adapter) {
  m_modeList = adapter < m_adapters.Count() ? m_adapters.List(adapter) : ModeList{};
}

ModeList* CDirectX::GetModeList() { return &m_modeList; }

int32_t CDirectX::GetMode() { return m_mode; }

// ------------------------------------------------------------------ window

void CDirectX::CaptureWindowRect() {
  plat::Rect rect;
  if (plat::GetWindowRect(m_hwnd, &rect)) m_savedRect = rect;
}

// Records the size for the back buffer, then resizes the window in place. The top left corner
// comes from m_savedRect, so CaptureWindowRect has to run first if the window may have moved.
void CDirectX::SetWindowSize(int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
  // The swap chain is made at this size.
  m_backBufferWidth = width;
  m_backBufferHeight = height;
  // Before any mode is set the colour depth stays as it is.
  if (m_mode >= 0 && m_mode < m_modeList.count) m_bits = static_cast<uint8_t>(m_modeList.modes[m_mode].bitsPerPixel);
  m_savedRect.right = m_savedRect.left + width + 2 * plat::SystemMetric(plat::SM_CXDLGFRAME);
  m_savedRect.bottom =
      m_savedRect.top + height + plat::SystemMetric(plat::SM_CYMENU) + 2 * plat::SystemMetric(plat::SM_CYDLGFRAME);
  // The outer size is worked out from the window's current style, so that the client area comes to
  // width by height; m_savedRect gives only the position.
  const plat::Rect outer = plat::WindowRectForClient({0, 0, width, height}, plat::WindowStyle(m_hwnd), false);
  plat::SetWindowBounds(m_hwnd, m_savedRect.left, m_savedRect.top, outer.Width(), outer.Height(), plat::kBoundsShow);
}

// ------------------------------------------------------------------ device

HRESULT CDirectX::CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, const D3D_FEATURE_LEVEL* levels, UINT count,
                               ComRef<ID3D11Device>& device, D3D_FEATURE_LEVEL* reached,
                               ComRef<ID3D11DeviceContext>& context) {
  // A missing entry point returns before Out() runs, so the caller's device and context stay as
  // they were. Past that point both old references are dropped, even if creation then fails.
  PFN_D3D11_CREATE_DEVICE create = m_library.LoadDeviceEntry();
  // Without the device library there is no device to be had.
  if (!create) return E_FAIL;
  D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_9_1;
  const HRESULT hr = create(adapter, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, count, D3D11_SDK_VERSION,
                            device.Out(), &level, context.Out());
  if (reached) *reached = level;
  // Callers use both objects after a success without testing them, so a success code with either
  // one missing becomes E_FAIL.
  if (SUCCEEDED(hr) && (!device || !context)) return E_FAIL;
  return hr;
}

// Builds the description from scratch, so a sample count chosen by ChangeModeFromOptions goes back
// to 1 here. The chain starts windowed even for full screen; SetFullscreenState makes the switch
// later.
void CDirectX::FillSwapChainDesc(uint32_t width, uint32_t height) {
  DXGI_SWAP_CHAIN_DESC d{};
  d.BufferDesc.Width = width;
  d.BufferDesc.Height = height;
  d.BufferDesc.RefreshRate = {0, 1};
  d.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  d.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
  d.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
  d.SampleDesc = {1, 0};
  d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  d.BufferCount = 1;
  d.OutputWindow = m_hwnd;
  d.Windowed = TRUE;
  d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  d.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
  m_swapDesc = d;
}

// A null adapter means the default one was used, so it is found by going from the device to its
// DXGI device and on to the parent. If a step fails, m_adapterDesc keeps its earlier contents.
void CDirectX::ReadAdapterDescription(IDXGIAdapter1* selected) {
  if (selected) {
    selected->GetDesc1(&m_adapterDesc);
    return;
  }
  ComRef<IDXGIDevice1> dxgiDevice;
  ComRef<IDXGIAdapter1> adapter;
  if (m_d3dDevice && SUCCEEDED(m_d3dDevice->QueryInterface(IID_IDXGIDevice1, dxgiDevice.OutVoid())) &&
      SUCCEEDED(dxgiDevice->GetParent(IID_IDXGIAdapter1, adapter.OutVoid())) && adapter)
    adapter->GetDesc1(&m_adapterDesc);
}

// Makes a short-lived device and swap chain on the default adapter and keeps only its description
// and name. A failed device returns before the window is touched; a failed swap chain does not
// stop the probe, but its code is what the caller gets.
HRESULT CDirectX::ProbeDevice() {
  LogLine("selectedAdapter = %p, driverType = %d\n", static_cast<void*>(nullptr), D3D_DRIVER_TYPE_HARDWARE);
  ComRef<ID3D11Device> device;
  ComRef<ID3D11DeviceContext> context;
  D3D_FEATURE_LEVEL reached = D3D_FEATURE_LEVEL_9_1;
  HRESULT hr =
      CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, kProbeLevels, std::size(kProbeLevels), device, &reached, context);
  LogLine("CreateDevice: hr = %d (0x%08x)\n", hr, Hex(hr));
  if (FAILED(hr)) return hr;

  CaptureWindowRect();
  SetWindowSize(800, 600);
  FillSwapChainDesc(800, 600);
  LogLine("Creating swapchain\n");
  ComRef<IDXGISwapChain> swapChain;
  hr = m_factory->CreateSwapChain(device.Get(), &m_swapDesc, swapChain.Out());
  LogLine("hr = %d (0x%08x)\n", hr, Hex(hr));

  ComRef<IDXGIDevice1> dxgiDevice;
  ComRef<IDXGIAdapter1> adapter;
  if (SUCCEEDED(device->QueryInterface(IID_IDXGIDevice1, dxgiDevice.OutVoid())) &&
      SUCCEEDED(dxgiDevice->GetParent(IID_IDXGIAdapter1, adapter.OutVoid())) && adapter)
    adapter->GetDesc1(&m_adapterDesc);
  const std::string description = Description(m_adapterDesc, 255);
  DriverLog(0, "Device description: '%s'.\nVendorId: 0x%08x\nDeviceId: 0x%08x\nSubSysId: 0x%08x\nRevision: 0x%08x\n",
            description.c_str(), m_adapterDesc.VendorId, m_adapterDesc.DeviceId, m_adapterDesc.SubSysId,
            m_adapterDesc.Revision);
  m_adapterName = UpperCase(description);
  adapter.Reset();
  dxgiDevice.Reset();
  swapChain.Reset();
  context.Reset();
  device.Reset();
  return hr;
}

// Answers 1 when the mode is up and 0 when it is not. A bad index is refused before the window or
// device changes, so a running mode carries on.
int32_t CDirectX::SetMode(int32_t mode, const char* caption) {
  if (mode < 0 || mode >= m_modeList.count) {
    DriverLog(0, "SetMode failed: modenum = %d.\n", mode);
    m_deviceFailure = E_INVALIDARG;
    return 0;
  }
  const char* text = caption ? caption : "";
  // The window is sent this object before the device is made; the failure path below sends the
  // matching unregister message.
  plat::SendWindowMessage(m_hwnd, kMsgRegisterDriver, 0, reinterpret_cast<intptr_t>(this));
  m_mode = mode;
  plat::SetWindowCaption(m_hwnd, text);
  CaptureWindowRect();
  DriverLog(1, "SetMode(%d, \"%s\");\n", mode, text);
  DriverLog(0, "%s\n", Query("devinfo"));
  if (FAILED(CreateDeviceAndSwapChain())) {
    plat::SendWindowMessage(m_hwnd, kMsgUnregisterDriver, 0, reinterpret_cast<intptr_t>(this));
    return 0;
  }
  m_ready = 1;
  return 1;
}

// Brings up the device, swap chain and device objects for m_mode, which must already be a valid
// index into m_modeList. Success returns from the innermost branch; other paths fall through to
// the failure exit.
HRESULT CDirectX::CreateDeviceAndSwapChain() {
  // A device of an earlier mode that was never closed goes first, so that
  // nothing of it stays bound or held.
  if (m_d3dDevice) ReleaseDevice();
  HRESULT cause = S_OK;

  // Index 0 and an index out of range both give null, which means the default adapter. With two
  // adapters, 1 picks the second and 2 gives null.
  IDXGIAdapter1* adapter = m_selectedAdapter > 0 && static_cast<size_t>(m_selectedAdapter) < m_adapters.Count()
                               ? m_adapters.Adapter(static_cast<size_t>(m_selectedAdapter))
                               : nullptr;
  // D3D11CreateDevice rejects a given adapter together with the HARDWARE type, so the type must be
  // UNKNOWN whenever an adapter is passed.
  const D3D_DRIVER_TYPE type = adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
  LogLine("selectedAdapter = %p, driverType = %d\n", static_cast<void*>(adapter), type);
  HRESULT hr =
      CreateDevice(adapter, type, kDeviceLevels, std::size(kDeviceLevels), m_d3dDevice, &m_featureLevel, m_context);
  LogLine("hr = %d (0x%08x)\n", hr, Hex(hr));

  if (SUCCEEDED(hr)) {
    const ModeRecord& mode = m_modeList.modes[m_mode];
    WindowSizeOverrides& size = SizeOverrides();
    const bool windowed = m_settings.windowMode == 1;
    if (windowed) {
      // The reference writes the mode's size into the shared overrides, where a value already set
      // wins. With overrides of 1024 by 0 and a mode of 800 by 600, the window becomes 1024 by
      // 600.
      if (size.width == 0) size.width = static_cast<int32_t>(mode.width);
      if (size.height == 0) size.height = static_cast<int32_t>(mode.height);
    }
    if (windowed && size.width != 0 && size.height != 0)
      SetWindowSize(size.width, size.height);
    else
      SetWindowSize(static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height));
    FillSwapChainDesc(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height));

    // Entry n holds how many quality levels the device has for n samples, and 0 means it cannot do
    // that count. ChangeModeFromOptions relies on this table.
    for (UINT n = 0; n < 32; ++n) {
      UINT levels = 0;
      const HRESULT q = m_d3dDevice->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, n, &levels);
      m_msaaQuality[n] = levels;
      LogLine("msaa %u count = %u, hr = %d (0x%08x)\n", n, levels, q, Hex(q));
    }
    m_msaaQuality[0] = 0;

    LogLine("Creating swapchain\n");
    hr = m_factory->CreateSwapChain(m_d3dDevice.Get(), &m_swapDesc, m_pSwapChain.Out());
    LogLine("hr = %d (0x%08x)\n", hr, Hex(hr));
    // Without a swap chain the device is no use: the answer is then an
    // invalid call, but the reason the chain failed (memory, for one) is
    // the one the host is told when it asks.
    if (FAILED(hr)) cause = hr;
    if (SUCCEEDED(hr) && m_pSwapChain) {
      DXGI_MODE_DESC target{};
      target.Width = m_swapDesc.BufferDesc.Width;
      target.Height = m_swapDesc.BufferDesc.Height;
      // The target size is set before the full screen switch, so the switch can go straight to
      // this mode. Both results are only logged; a failure does not stop the bring-up.
      const HRESULT resize = m_pSwapChain->ResizeTarget(&target);
      LogLine("m_pSwapChain->ResizeTarget hr = %d (0x%08x)\n", resize, Hex(resize));
      m_fullscreenTransition = true;
      const HRESULT fullscreen = m_pSwapChain->SetFullscreenState(m_settings.windowMode == 0 ? TRUE : FALSE, nullptr);
      m_fullscreenTransition = false;
      LogLine("m_pSwapChain->SetFullscreenState hr = %d (0x%08x)\n", fullscreen, Hex(fullscreen));
    } else {
      LogLine("Failed to create swap chain!\n");
      m_pSwapChain.Reset();
      // Cleared so that the adapter is still described and logged; the branch for a missing swap
      // chain below then sets the code that is returned.
      hr = S_OK;
    }

    ReadAdapterDescription(adapter);

    if (m_d3dDevice) {
      const std::string description = Description(m_adapterDesc, 255);
      DriverLog(0, "Device description: '%s'.\n", description.c_str());
      DriverLog(0, "DedicatedVideoMemory = %zu\n", m_adapterDesc.DedicatedVideoMemory);
      DriverLog(0, "DedicatedSystemMemory = %zu\n", m_adapterDesc.DedicatedSystemMemory);
      DriverLog(0, "SharedSystemMemory = %zu\n", m_adapterDesc.SharedSystemMemory);
      DriverLog(0, "Feature Level Supported = %x\n", static_cast<unsigned>(m_featureLevel));
      if (m_pSwapChain) {
        DriverLog(0, "Initializing Device Objects...");
        hr = InitDeviceObjects();
        if (SUCCEEDED(hr)) {
          m_ready = 1;
          DriverLog(0, "success.\n");
          hr = RestoreDeviceObjects();
          if (SUCCEEDED(hr)) {
            DriverLog(0, "success.\n");
            plat::ShowWindow(m_hwnd, plat::SW_RESTORE);
            plat::SetKeyboardFocus(m_hwnd);
            if (!Surround()) m_settings.surroundMode = 0;
            DriverLog(0, "Reloading Textures...");
            if (m_deviceResetCallback) m_deviceResetCallback(m_deviceResetUser);
            if (m_reloadedCallback) m_reloadedCallback(m_reloadedUser);
            DriverLog(0, "done.\n");
            m_deviceFailure = S_OK;
            return S_OK;
          }
        }
      } else {
        hr = DXGI_ERROR_INVALID_CALL;
      }
    }
    ReleaseDevice();
  }

  // Failure exit: nothing of the device stays.
  if (SUCCEEDED(hr)) hr = E_FAIL;
  // If the swap chain fails for lack of memory, cause is E_OUTOFMEMORY while hr is
  // DXGI_ERROR_INVALID_CALL: the caller gets hr, and Query later answers
  // kDeviceFailureOutOfMemory.
  m_deviceFailure = FAILED(cause) ? cause : hr;
  // A failed CreateDevice skips ReleaseDevice and may have left one of the two set, so both are
  // dropped here.
  m_d3dDevice.Reset();
  m_context.Reset();
  DriverLog(0, "failed: errorcode = 0x%08x.\n", Hex(hr));
  RM_LOG_HRESULT(hr, kSource);
  m_ready = 0;
  return hr;
}

// Without a device this only clears m_ready, so a second call does no harm. Otherwise the order
// counts: the device objects go first, while the device and context still exist to be used.
void CDirectX::ReleaseDevice() {
  if (m_d3dDevice) {
    if (m_pSwapChain) {
      // The size messages of leaving full screen find the device going.
      m_fullscreenTransition = true;
      // DXGI wants a swap chain out of full screen before its last reference goes.
      m_pSwapChain->SetFullscreenState(FALSE, nullptr);
      m_fullscreenTransition = false;
    }
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    m_pSwapChain.Reset();
    m_d3dDevice.Reset();
    m_context.Reset();
  }
  m_ready = 0;
}

void CDirectX::CloseDisplay() {
  m_mode = -1;
  ReleaseDevice();
  if (m_hwnd) plat::SendWindowMessage(m_hwnd, kMsgUnregisterDriver, 0, reinterpret_cast<intptr_t>(this));
}

// The handle is cleared last because CloseDisplay still needs it to send the unregister message.
void CDirectX::DetachWindow() {
  CloseDisplay();
  m_hwnd = 0;
}

// A mode or antialiasing change chosen in the options table.
void CDirectX::ChangeModeFromOptions(bool antialiasingChanged) {
  if (!m_d3dDevice || !m_context || !m_pSwapChain || m_mode < 0 || m_mode >= m_modeList.count) return;
  const ModeRecord& mode = m_modeList.modes[m_mode];

  // Bound targets and their views hold references to the back buffer, which would keep it alive
  // through the resize or replacement below.
  m_context->OMSetRenderTargets(0, nullptr, nullptr);
  ReleaseTargetViews();

  if (antialiasingChanged) {
    // A preset's 0 turns antialiasing off as the row's 1 does.
    const int32_t samples = SampleCountAsked(m_settings.aaQuality);
    // The range test guards the index into the table. An unsupported count leaves the sample
    // settings as they were. Quality levels are numbered from 0, so 4 samples with 3 levels give
    // Count 4 and Quality 2.
    if (samples > 0 && samples < 32 && m_msaaQuality[samples] != 0) {
      m_swapDesc.SampleDesc.Count = static_cast<UINT>(samples);
      m_swapDesc.SampleDesc.Quality = m_msaaQuality[samples] - 1;
    }
    m_fullscreenTransition = true;
    m_pSwapChain->SetFullscreenState(FALSE, nullptr);
    m_fullscreenTransition = false;
    m_pSwapChain.Reset();
    const HRESULT hr = m_factory->CreateSwapChain(m_d3dDevice.Get(), &m_swapDesc, m_pSwapChain.Out());
    LogLine("SetOptions: changed AA modes; CreateSwapChain hr = %d (0x%08x)\n", hr, Hex(hr));
    // Without a swap chain the driver draws nothing until the next mode.
    if (!m_pSwapChain) {
      m_ready = 0;
      return;
    }
  }

  m_swapDesc.BufferDesc.Width = mode.width;
  m_swapDesc.BufferDesc.Height = mode.height;
  DXGI_MODE_DESC target{};
  target.Width = mode.width;
  target.Height = mode.height;
  const HRESULT resize = m_pSwapChain->ResizeTarget(&target);
  LogLine("SetOptions: m_pSwapChain->ResizeTarget hr = %d (0x%08x)\n", resize, Hex(resize));
  m_fullscreenTransition = true;
  m_pSwapChain->SetFullscreenState(m_settings.windowMode == 0 ? TRUE : FALSE, nullptr);
  m_fullscreenTransition = false;
  if (!m_backBufferView) InitSizeDependentDeviceObjects();
  // The states depend on whether multisampling is on, so they are made anew. One is then bound
  // directly, and the remembered binding is forgotten because it may no longer match the context.
  m_states.CreateRasterizerStates(m_d3dDevice.Get(), m_swapDesc.SampleDesc.Count > 1);
  m_states.UseFirstRasterizer(m_context.Get());
  m_bound.rasterizer.Forget();
}

// ------------------------------------------------------------------- query

const char* CDirectX::Query(const char* keyword) {
  // The answer is text, an object address or null, depending on the keyword. Text in g_answer
  // lasts only until the next call that writes there, so a caller must use or copy it before
  // asking again.
  if (!keyword) return kUnknownQuery;
  const auto is = [keyword](const char* k) { return plat::CEqualNoCase(keyword, k); };
  // These four answers are object addresses cast to a string type: they must be cast back, not
  // printed, and no reference is added for the caller.
  if (is("rendertargetviewpointer")) return reinterpret_cast<const char*>(m_backBufferView.Get());
  if (is("devicecontextpointer")) return reinterpret_cast<const char*>(m_context.Get());
  if (is("swapchainpointer")) return reinterpret_cast<const char*>(m_pSwapChain.Get());
  if (is("devicepointer")) return reinterpret_cast<const char*>(m_d3dDevice.Get());
  if (is("hardwaredesc") || is("GL_RENDERER")) {
    const std::string text = Description(m_adapterDesc, sizeof g_answer - 1);
    std::snprintf(g_answer, sizeof g_answer, "%s", text.c_str());
    return g_answer;
  }
  if (is("surround")) return m_settings.surroundMode ? "surround" : nullptr;
  if (is(kQueryDeviceFailure)) {
    // Null means that no failure is recorded. After SetMode refuses an index, the answer is "error
    // 0x80070057".
    if (SUCCEEDED(m_deviceFailure)) return nullptr;
    if (m_deviceFailure == E_OUTOFMEMORY) return kDeviceFailureOutOfMemory;
    std::snprintf(g_answer, sizeof g_answer, "error 0x%08x", Hex(m_deviceFailure));
    return g_answer;
  }
  if (is("prims")) {
    std::snprintf(g_answer, sizeof g_answer, "num prims rendered = %u\n", m_primitives);
    return g_answer;
  }
  if (is("record")) {
    // A command rather than a question: each call flips the flag, so asking twice restores it, and
    // the reply is the one for unknown keywords.
    FrameRecordFlag() = !FrameRecordFlag();
    return kUnknownQuery;
  }
  if (is("blahblah")) {
    PresentTraceFlag() = !PresentTraceFlag();
    return kUnknownQuery;
  }
  return kUnknownQuery;
}

}  // namespace rastermill
