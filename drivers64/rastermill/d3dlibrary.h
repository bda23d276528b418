#pragma once
// The system libraries the driver draws with, "dxgi.dll" and "d3d11.dll",
// loaded by name through the platform's module loader, with the entry
// points the driver calls. Each loaded library is released with the object.
#include "platform/d3d11/d3d11.h"
#include "platform/module.h"

namespace rastermill {

class D3DLibrary {
 public:
  D3DLibrary() = default;
  ~D3DLibrary();
  D3DLibrary(const D3DLibrary&) = delete;
  D3DLibrary& operator=(const D3DLibrary&) = delete;

  // Loads "dxgi.dll" and looks up CreateDXGIFactory1; null when either is
  // missing.
  PFN_CREATE_DXGI_FACTORY1 LoadFactoryEntry();
  // Loads "d3d11.dll" and looks up D3D11CreateDevice; null when either is
  // missing.
  PFN_D3D11_CREATE_DEVICE LoadDeviceEntry();

 private:
  plat::ModuleHandle m_dxgi = nullptr;
  plat::ModuleHandle m_d3d11 = nullptr;
};

}  // namespace rastermill
