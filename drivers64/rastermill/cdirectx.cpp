// The driver object as a whole: construction, destruction and the slots
// that do nothing in this driver.
#include "drivers64/rastermill/cdirectx.h"

#include "drivers64/rastermill/hostservices.h"
#include "platform/message.h"

namespace rastermill {
namespace {

CDirectX* g_current = nullptr;

// Vertex format codes of the rings (Direct3D 9 flexible vertex format bits).
constexpr uint32_t kScreenVertex = 0x1C4;      // XYZRHW, DIFFUSE, SPECULAR, TEX1
constexpr uint32_t kColourTexVertex = 0x142;   // XYZ, DIFFUSE, TEX1
constexpr uint32_t kColourVertex = 0x42;       // XYZ, DIFFUSE
constexpr uint32_t kNormalTexVertex = 0x112;   // XYZ, NORMAL, TEX1
constexpr uint32_t kNormalTex2Vertex = 0x212;  // XYZ, NORMAL, TEX2
constexpr uint32_t kColourTex2Vertex = 0x242;  // XYZ, DIFFUSE, TEX2

}  // namespace

CDirectX* CDirectX::Current() { return g_current; }

CDirectX::CDirectX(GKWindowHandle window)
    : CWinDisplay(window),
      m_vertexRings{DynamicBuffer::VertexRing(32, kScreenVertex),     DynamicBuffer::VertexRing(24, kColourTexVertex),
                    DynamicBuffer::VertexRing(16, kColourVertex),     DynamicBuffer::VertexRing(32, kNormalTexVertex),
                    DynamicBuffer::VertexRing(40, kNormalTex2Vertex), DynamicBuffer::VertexRing(32, kColourTex2Vertex)},
      m_indexRing(DynamicBuffer::IndexBuffer(true)),
      m_quadIndices(DynamicBuffer::IndexBuffer(false)) {
  // Drawn with when no material is current: white, no textures, flags 0.
  for (float& c : m_defaultMaterial.diffuse) c = 1.0f;
  // The log of an earlier run goes before anything is written.
  if (GKLogFuncsIF* log = HostLog()) log->Remove(kLogName);

  m_mode = -1;
  m_videoMemory = 0;
  m_settings.windowMode = 0;
  m_bits = 16;
  m_width = 640;
  m_height = 480;
  m_backBufferWidth = m_width;
  m_backBufferHeight = m_height;

  m_createFactory = m_library.LoadFactoryEntry();
  if (!m_createFactory) {
    DriverLog(1, "Initialization failed: could not find CreateDXGIFactory1 function.\n");
    m_valid = 0;
    return;
  }
  const HRESULT factory = m_createFactory(IID_IDXGIFactory1, m_factory.OutVoid());
  if (FAILED(factory) || !m_factory) {
    DriverLog(1, "Initialization failed: could not create IDXGIFactory1: 0x%08x\n", static_cast<unsigned>(factory));
    m_factory.Reset();
    m_valid = 0;
    return;
  }

  DriverLog(1, "Setting up Mode List\n");
  BuildModeLists();
  m_selectedAdapter = 0;
  m_settings.windowMode = 0;

  const HRESULT probe = ProbeDevice();
  m_deviceFailure = FAILED(probe) ? probe : S_OK;
  if (SUCCEEDED(probe) && m_adapterName != "SOFTWARE ADAPTER") {
    m_valid = 1;
    m_bits = 32;
    m_settings.illumMap = 1;
    m_settings.textureResolution = -1;
    m_settings.textureQuality = 32;
    m_settings.aaType = 0;
    m_settings.envMap = 1;
    m_settings.bumpMap = 1;
    m_settings.mipmapFiltering = 2;
    m_settings.textureFiltering = 2;
    m_settings.aaQuality = 0;
    m_settings.fullsizeCopyBuffer = 1;
    m_settings.numDynamicLights = 10;
    m_settings.doShadows = 1;
    m_settings.doSsao = 0;
    ReadConfig(m_settings);
    WriteConfig(m_settings);
    DriverLog(1, "D3D11 is valid.\n");
    g_current = this;
  } else {
    m_valid = 0;
    DriverLog(1, "D3D11 initialization failed.\n");
    FreeModeLists();
  }
}

CDirectX::~CDirectX() {
  m_adapterName.clear();
  if (g_current == this) g_current = nullptr;
  if (m_valid) {
    m_valid = 0;
    m_mode = -1;
    ReleaseDevice();
    if (m_hwnd) plat::SendWindowMessage(m_hwnd, kMsgUnregisterDriver, 0, reinterpret_cast<intptr_t>(this));
    WriteConfig(m_settings);
    FreeModeLists();
  }
  m_factory.Reset();
}

int32_t CDirectX::IsValid() { return m_valid; }

int32_t CDirectX::GetVideoMemory() { return m_videoMemory; }

// Slots without an effect in this driver.
void CDirectX::SaveScreenshot(const char*) {}
void CDirectX::SetFogMode(int32_t) {}
void CDirectX::LegacyState96(int32_t) {}
void CDirectX::LegacyState97(int32_t) {}
void CDirectX::LegacyState98(int32_t) {}
void CDirectX::Reserved99(float, float) {}
void CDirectX::Reserved101(int32_t) {}
void CDirectX::Reserved102(int32_t, int32_t, int32_t) {}
void CDirectX::Reserved103(int32_t) {}
void CDirectX::Reserved104(int32_t, int32_t, int32_t) {}
void CDirectX::LegacyState105(int32_t) {}
void CDirectX::LegacyState106(int32_t, int32_t) {}
void CDirectX::LegacyState107(int32_t) {}
void CDirectX::LegacyState108(int32_t, float) {}
void CDirectX::BindExtraEffect(GKGLEffect*) {}
void CDirectX::OnMove() {}
GKGLEffect* CDirectX::CreateExtraEffect(GKGLEffect*, GKGLEffect*) { return nullptr; }
void CDirectX::SetRenderState(int32_t, int32_t) {}
void CDirectX::SetTextureStageState(int32_t, int32_t, int32_t) {}
void CDirectX::SetSamplerState() {}
int32_t CDirectX::OnQueryNewPalette() { return 0; }
int32_t CDirectX::OnPaletteChanged(uintptr_t) { return 0; }
int32_t CDirectX::Reserved9(int32_t, int32_t, int32_t) { return 1; }
int32_t CDirectX::ProcessInput(int32_t) { return 1; }
int32_t CDirectX::ProcessCommands() { return 1; }
// The codes the program sends (10 and 11 around instanced drawing, the
// texture codes) are not known here; the back buffer's size is.
int32_t CDirectX::DriverCommand(int32_t code, void* data, void*) {
  if (code != kCommandBackBufferSize || !data) return 0;
  auto* size = static_cast<int32_t*>(data);
  size[0] = m_backBufferWidth;
  size[1] = m_backBufferHeight;
  return 1;
}

}  // namespace rastermill
