#pragma once
// What tests (and a headless run) set and observe in the Direct3D 11 layer:
// the machine it pretends to be, failures to inject, a trace of the calls
// made, the frames presented and the live OpenGL objects.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d11/d3d11.h"

#pragma GCC visibility push(default)

namespace kd3d11 {

struct Config {
  // Empty: the OpenGL renderer string.
  std::u16string adapterDescription;
  UINT vendorId = 0;
  UINT deviceId = 0;
  UINT subSysId = 0;
  UINT revision = 0;
  SIZE_T dedicatedVideoMemory = 0;
  SIZE_T dedicatedSystemMemory = 0;
  SIZE_T sharedSystemMemory = 0;
  // The display modes of output 0 when there is no display to ask.
  std::vector<DXGI_MODE_DESC> outputModes = DefaultOutputModes();
  // The highest feature level a device reaches.
  D3D_FEATURE_LEVEL featureLevelCap = D3D_FEATURE_LEVEL_11_0;
  // Sample counts offered for multisampling; empty: what OpenGL offers.
  std::vector<UINT> msaaCounts;
  // Non-zero: the creation call answers this instead of creating.
  HRESULT factoryResult = S_OK;
  HRESULT deviceResult = S_OK;
  HRESULT swapChainResult = S_OK;
  // Non-zero: Present answers this (DXGI_ERROR_DEVICE_REMOVED, _RESET).
  HRESULT presentResult = S_OK;
  // Non-zero: textures wider, higher or deeper than this are refused.
  UINT maxTextureSize = 0;
  // Non-zero: a texture whose storage would take more bytes than this fails
  // as OpenGL's out-of-memory error makes it fail (E_OUTOFMEMORY), as on a
  // machine short of memory.
  uint64_t textureMemoryLimit = 0;
  // Behave as a machine without a usable OpenGL: no adapter, no device.
  bool noGL = false;
  // Present to X windows through an EGL window surface, as where the X
  // server shares no memory with the program.
  bool windowSurfacePresent = false;
  // Filter anisotropically on a software rasteriser too, as a graphics card
  // does (its own anisotropic filter has no bound on its cost, so samplers
  // are flat there otherwise).
  bool softwareAnisotropy = false;

  static std::vector<DXGI_MODE_DESC> DefaultOutputModes();
};

Config GetConfig();
void SetConfig(const Config& config);
void ResetConfig();

// The call trace: API entries by their names ("ClearRenderTargetView") and
// the OpenGL state changes they issue ("glBindFramebuffer").
void EnableTrace(bool on);
void ClearTrace();
size_t TraceCount(std::string_view name);
std::vector<std::string> TraceEntries();

// The layer's log lines (also written to standard error), oldest first.
std::vector<std::string> LogLines();
void ClearLog();

// The swap chain's back buffer as rows of blue, green, red, alpha bytes (row 0
// at the top). Must be called on the thread that created the device.
HRESULT ReadBackBuffer(IDXGISwapChain* swapChain, std::vector<uint8_t>& bgra, UINT& width, UINT& height);
// A 2D texture's subresource as OpenGL decodes it (block-compressed texels
// decompressed) in rows of blue, green, red, alpha bytes. On the device's
// thread.
HRESULT ReadDecodedTexels(ID3D11Texture2D* texture, UINT subresource, std::vector<uint8_t>& bgra);
// Frames the swap chain has presented.
UINT PresentCount(IDXGISwapChain* swapChain);
// Whether the swap chain's frames reach its X window through memory shared
// with the X server (else through a window surface, or nowhere).
bool PresentsThroughSharedMemory(IDXGISwapChain* swapChain);

// The OpenGL program behind a vertex or pixel shader (0 for anything else),
// for reflection in tests. On the device's thread.
unsigned ShaderProgramName(ID3D11DeviceChild* shader);

// OpenGL objects (textures, buffers, framebuffers, samplers, programs, vertex
// arrays, program pipelines) the layer holds now.
long LiveGLObjects();

// What the layer needs of the window a swap chain presents to. The layer
// uses the platform's windows (platform/window.h); tests may put their own
// in place.
class WindowLink {
 public:
  using KeyWatcher = void (*)(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);
  virtual ~WindowLink() = default;
  // The window's client size; false for an unknown window.
  virtual bool ClientSize(HWND window, UINT& width, UINT& height) = 0;
  // Gives the window this client size and delivers WM_SIZE to its window
  // procedure before returning.
  virtual void ApplyClientSize(HWND window, UINT width, UINT height) = 0;
  // The window system's full-screen state of the window; the window moves
  // with the ApplyClientSize that follows.
  virtual void SetFullscreenWindowState(HWND window, bool fullscreen) = 0;
  // Calls watcher for every key message the window receives until Unwatch.
  virtual void WatchKeys(HWND window, KeyWatcher watcher, void* user) = 0;
  virtual void UnwatchKeys(HWND window, void* user) = 0;
  // Where the window system makes a full-screen window cover its output
  // whatever mode is asked for: that client size (true). False, leaving
  // the sizes alone: the window takes the mode's size.
  virtual bool FullscreenClientSize(HWND /*window*/, UINT& /*width*/, UINT& /*height*/) { return false; }
  // A window leaving full screen, before its ApplyClientSize: where the
  // window system's output would not hold it at this client size, the size
  // shrinks until it does, and the window goes to the middle of the output
  // (true). False, leaving both alone, where there is no output to fit.
  virtual bool FitWindowed(HWND /*window*/, UINT& /*width*/, UINT& /*height*/) { return false; }
};

// Where a window leaving full screen goes on an output (screen
// coordinates), framed as frame says (the window's rectangle around an empty
// client area at 0, 0): its client size kept when the framed window fits
// the output, else shrunk to fit nine tenths of it, keeping its shape (a
// side never below 1); the framed window centred on the output.
struct WindowedPlace {
  LONG x = 0, y = 0;           // the framed window's top left corner
  UINT width = 0, height = 0;  // the client size
};
WindowedPlace PlaceWindowed(const RECT& output, const RECT& frame, UINT width, UINT height);
// Null restores the layer's own link.
void SetWindowLink(WindowLink* link);

}  // namespace kd3d11

#pragma GCC visibility pop
