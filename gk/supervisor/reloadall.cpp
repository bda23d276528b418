// Loading everything again after the graphics device was recreated (a reset
// or a driver change), and the shader programs' effect wrappers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/progressticker.h"
#include "gk/scene/gafman.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/simpleprogressticker.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkfont.h"
#include "include/gkeffect.h"

namespace {

constexpr const char* kTickSource = "supermat";
// Clamped addresses, as every picture on the screen: no edge shows the
// opposite one.
constexpr int32_t kSplashFlags = static_cast<int32_t>(0xE8000110u);

}  // namespace

void Supervisor::WrapShaderEffects() {
  if (!m_mainProxy) return;
  FreeRetiredEffectWrappers();
  for (auto& [key, program] : m_shaderPrograms) {
    if (!program || !program->m_driverEffect) continue;
    GKGLEffect* effect = program->m_driverEffect;
    GKGLEffect* real = RealEffectOf(effect);
    const bool pair = program->m_kind == kPairProgram;
    if (pair) program->Release(m_mainProxy);
    program->m_driverEffect = GKGLEffect_Proxy::Create(m_mainProxy, real);
    // A wrapper from before the reset is the registry's to drop.
    if (effect != real) delete static_cast<GKGLEffect_Proxy*>(effect);
    if (pair) program->LookupParameters(m_mainProxy);
  }
}

void Supervisor::ReloadAll() {
  ++m_reloadAllCount;
  if (m_textures.empty() && m_unnamedTextures.empty() && m_shaderPrograms.empty()) return;

  // The old device's textures are gone with it.
  for (auto& [name, texture] : m_textures) texture->handle = nullptr;
  for (SuperTexture* texture : m_unnamedTextures) texture->handle = nullptr;

  WrapShaderEffects();
  InitGlow();
  InitFogVolumes();
  InitShadowMaps();
  CallResetCallback();

  for (SuperTexture* page : GetDefaultFont()->m_pageTextures) LoadTexture(page);

  const std::string splashName = IntroLoaderTextureName();
  SuperTexture* splash = splashName.empty() ? nullptr : GetTexture(splashName.c_str(), kSplashFlags);
  LoadTexture(splash);

  auto ticker =
      std::make_unique<SimpleProgressTicker>(static_cast<int32_t>(m_textures.size() + m_unnamedTextures.size()));
  g_current_ticker = ticker.get();
  if (g_fxfactory) g_fxfactory->ReloadMaterials();

  // Also a stop of the loading screen takes it down and lets the splash go.
  auto finish = [&] {
    g_current_ticker = nullptr;
    ticker.reset();
    if (splash) {
      FreeDriverTexture(splash);
      ReleaseTexture(splash);
    }
  };
  auto tick = [](int line) { return !g_current_ticker || g_current_ticker->Tick(kTickSource, line) != 0; };
  // A tick pumps the window, whose handlers may let textures go: each is
  // looked up again before it is loaded.
  std::vector<std::string> names;
  names.reserve(m_textures.size());
  for (auto& [name, texture] : m_textures) names.emplace_back(name);
  std::vector<SuperTexture*> unnamed(m_unnamedTextures.begin(), m_unnamedTextures.end());
  for (const std::string& name : names) {
    if (!tick(754)) return finish();
    if (auto found = m_textures.find(name.c_str()); found != m_textures.end()) LoadTexture(found->second);
  }
  for (SuperTexture* texture : unnamed) {
    if (!tick(759)) return finish();
    if (std::find(m_unnamedTextures.begin(), m_unnamedTextures.end(), texture) != m_unnamedTextures.end())
      LoadTexture(texture);
  }
  CreateAllMeshBuffers();
  finish();
}
