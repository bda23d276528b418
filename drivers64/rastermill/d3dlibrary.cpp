/*
 * Loads each system library on first request and keeps its handle, so later calls only repeat the
 * symbol lookup. A failed load is tried again next time, and entry points must not be called after
 * the destructor.
 */
#include "drivers64/rastermill/d3dlibrary.h"

namespace rastermill {

D3DLibrary::~D3DLibrary() {
  if (m_d3d11) plat::FreeModule(m_d3d11);
  if (m_dxgi) plat::FreeModule(m_dxgi);
}

PFN_CREATE_DXGI_FACTORY1 D3DLibrary::LoadFactoryEntry() {
  if (!m_dxgi) m_dxgi = plat::LoadModule("dxgi.dll");
  if (!m_dxgi) return nullptr;
  return reinterpret_cast<PFN_CREATE_DXGI_FACTORY1>(plat::FindModuleSymbol(m_dxgi, "CreateDXGIFactory1"));
}

PFN_D3D11_CREATE_DEVICE D3DLibrary::LoadDeviceEntry() {
  if (!m_d3d11) m_d3d11 = plat::LoadModule("d3d11.dll");
  if (!m_d3d11) return nullptr;
  return reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(plat::FindModuleSymbol(m_d3d11, "D3D11CreateDevice"));
}

}  // namespace rastermill
