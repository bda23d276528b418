/*
 * Draws a minimal frame from inside the load loop, since nothing else renders while the textures
 * load. The constructor places the texts and the picture and takes the input callbacks off the
 * driver. Tick counts load steps and, on each tenth, renews the progress text, pumps input and
 * draws. Its result travels back to the loader, where 0 means stop. The destructor undoes the
 * constructor's changes to the driver, so the object's lifetime should span exactly the load.
 */
#include "gk/supervisor/simpleprogressticker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gk/fx/fxinfo.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/textureref.h"
#include "gk/widgets/virtualscreen.h"
#include "include/driverdescriptor.h"
#include "include/gkgl.h"

namespace {

constexpr int kFontHeight = 16;
constexpr int kAlignCentre = 1;
// The splash picture is the eighth entry of the list.
constexpr int kSplashRow = 7;
constexpr int32_t kBackgroundFlags = static_cast<int32_t>(0xe8000110u);
// Screens this narrow show a large splash picture smaller.
constexpr int32_t kNarrowScreen = 860;
constexpr int32_t kLargeSplash = 1024;

const char* DriverName() {
  const DriverDescriptor* descriptor = g_supervisor ? g_supervisor->GraphicsDescriptor() : nullptr;
  return descriptor && descriptor->name ? descriptor->name : "";
}

}  // namespace

std::string IntroLoaderTextureName() {
  FXInfoList* list = g_fxinfo ? g_fxinfo->FindList("IntroLoaderTextures") : nullptr;
  const char* name = list ? list->GetRow(kSplashRow)->Word(0) : nullptr;
  return name ? name : "";
}

SimpleProgressTicker::SimpleProgressTicker(int32_t expectedTotal)
    : m_driverName(DriverName(), 0, 0, 0, kFontHeight),
      m_loading("Loading textures...", 0.5f, 0.5f, kAlignCentre, kFontHeight),
      m_warning("", 0, 0, 0, kFontHeight),
      m_progress("/", 0, 0, 0, kFontHeight) {
  m_backgroundName = IntroLoaderTextureName();
  // Loaded with its own flags as they stand, not through the image-string
  // rules of the icon.
  SuperTexture* background = LoadCachedTexture(m_backgroundName.c_str(), kBackgroundFlags);
  m_background.SetTexture(background);
  ReleaseCachedTexture(background);
  m_background.SetProperty(WNDPROP_BLENDMODE, &kBlendModeAlpha);

  const int32_t width = koGetVirtualScreenWidth();
  const int32_t height = CurrentVirtualScreen().height;
  m_loading.SetPosition(static_cast<float>(width / 2) - m_loading.GetTextWidth() / 2, static_cast<float>(height / 2));
  m_loading.SetPosition(0, 16);
  m_warning.SetPosition(0, 32);
  m_progress.SetPosition(0, static_cast<float>(2 * (height / 2) - 16));
  if (const SuperTexture* texture = m_background.Texture()) {
    float w = static_cast<float>(texture->width);
    float h = static_cast<float>(texture->height);
    // Both conditions must hold. On an 800 x 600 screen a 1024 x 768 picture becomes 819.2 x 614.4
    // and is placed at (-9.6, -7.2), overhanging the edges evenly; a smaller picture keeps its
    // size.
    if (width <= kNarrowScreen && texture->width >= kLargeSplash) {
      w *= 0.8f;
      h *= 0.8f;
    }
    m_background.SetSize(w, h);
    m_background.SetPosition((static_cast<float>(width) - w) / 2, (static_cast<float>(height) - h) / 2);
  }

  m_expectedTotal = expectedTotal;
  GKGL* gl = CurrentDriver();
  if (gl) {
    gl->SetClearColor(0, 0, 0, 0);
    const char* renderer = gl->Query("GL_RENDERER");
    // Both fragments must occur in the renderer string for the warning to show; otherwise the text
    // stays empty.
    if (renderer && std::strstr(renderer, "2001") && std::strstr(renderer, "DRI"))
      m_warning.SetText("Please update your DRI driver.");
  }
  if (g_supervisor) g_supervisor->DetachInputCallbacks();
}

SimpleProgressTicker::~SimpleProgressTicker() {
  if (g_supervisor) g_supervisor->AttachInputCallbacks();
  if (GKGL* gl = CurrentDriver()) gl->SetClearColor(0, 0, 0, 1);
  // Frees just the driver texture. The record stays in the cache, and a later GetTexture for the
  // name loads it again.
  if (g_supervisor && !m_backgroundName.empty()) g_supervisor->UnloadTexture(m_backgroundName.c_str());
  m_background.SetTexture(nullptr);
}

void SimpleProgressTicker::UpdateProgressText() {
  char text[32];
  if (m_expectedTotal > 0) {
    // The product is taken in 64 bits, as 32 bits would overflow beyond some 21 million ticks.
    // With 200 expected, tick 30 gives 15%, and tick 250 is held at 100% instead of 125%.
    const int64_t percent = std::min<int64_t>(int64_t{m_ticks} * 100 / m_expectedTotal, 100);
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
  } else {
    // Also for a total of 0: nothing to divide by, so no percentage.
    const int stars = m_phase % 4 + 1;
    std::memset(text, '*', static_cast<size_t>(stars));
    text[stars] = 0;
  }
  // Sets the text just when it changed, as many drawn frames share one percentage.
  if (m_progress.text != text) m_progress.SetText(text);
}

int SimpleProgressTicker::Tick(const char* /*file*/, int /*line*/) {
  ++m_ticks;
  if (++m_subTicks <= 9) return 1;
  m_subTicks = 0;
  UpdateProgressText();
  // Advanced after the text is made, so the star display starts with one star and runs 1, 2, 3, 4,
  // then 1 again.
  ++m_phase;

  if (!CurrentDriver()) return 1;
  if (!g_supervisor->ProcessInput()) return 0;
  // Asked for anew, because ProcessInput has run since the check above.
  GKGL* gl = CurrentDriver();
  if (!gl) return 1;
  if (gl->BeginScene()) {
    BeginOffscreenFrame(gl);
    gl->Clear(kClearColour | kClearDepth);
    m_background.Draw(gl);
    m_loading.Draw(gl);
    m_warning.Draw(gl);
    m_progress.Draw(gl);
    m_driverName.Draw(gl);
    PresentOffscreenFrame(gl);
    gl->EndScene();
  }
  // In a tiled benchmark the picture is presented once the tile pass is complete, which also
  // clears that mark; until then the commands are merely flushed.
  if (g_tile_pass_complete || !g_tiled_benchmark) {
    gl->Present();
    g_tile_pass_complete = 0;
  } else {
    gl->Flush();
  }
  return 1;
}
