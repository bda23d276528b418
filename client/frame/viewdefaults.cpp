/*
 * Derives the view settings from the current virtual screen. The aspect selects the field of view,
 * which goes to the cvar and the supervisor, and the key width and height select the HUD width
 * from a table, with the aspect deciding when no entry fits.
 */
#include "client/frame/viewdefaults.h"

#include "client/base/sessioncvars.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/virtualscreen.h"
#include "include/gkgl.h"

namespace {

// The aspect limits of the field-of-view curve, as the tuned values were
// written down: 4:3, 16:10, 5:3 and 16:9.
constexpr float k4by3 = 1.3333334f;
constexpr float k16by10 = 1.6f;
constexpr float k5by3 = 1.6666666f;
constexpr float k16by9 = 1.7777778f;

// The driver option asking for a key width of a third: screens made of
// three side by side.
constexpr int32_t kOptionTripleScreen = 7;

struct HudWidthEntry {
  int32_t keyWidth;
  int32_t height;
  int32_t hudWidth;
};

// Only exact pairs match, so the order of entries does not matter while pairs stay unique.
constexpr HudWidthEntry kHudWidths[] = {
    {800, 600, 640},   {800, 480, 700},   {960, 600, 700},   {1024, 768, 700},  {1024, 600, 720},
    {1280, 960, 700},  {1280, 1024, 700}, {1280, 720, 720},  {1280, 768, 720},  {1280, 800, 720},
    {1360, 768, 768},  {1366, 768, 768},  {1440, 900, 768},  {1600, 1200, 700}, {1600, 900, 820},
    {1680, 1050, 820}, {1920, 1080, 900}, {1920, 1200, 900}, {2560, 1024, 900}, {2560, 1600, 940},
};

}  // namespace

int32_t HudWidthFor(int32_t keyWidth, int32_t height, float aspect) {
  for (const HudWidthEntry& e : kHudWidths) {
    if (e.keyWidth == keyWidth && e.height == height) return e.hudWidth;
  }
  return aspect <= k4by3 ? 700 : 768;
}

// Straight segments join at 75, 65, 62 and 60 degrees. Aspect 1.5 gives 65 + 10 * (1 - 0.625) =
// 68.75. Each divisor is its segment's width, so moving a limit means changing the divisors beside
// it.
float DefaultFieldOfView(float a) {
  if (a <= k4by3) return 75.0f;
  if (a <= k16by10) return 65.0f + 10.0f * (1.0f - (a - k4by3) / 0.26666665f);
  if (a <= k5by3) return 62.0f + 3.0f * (1.0f - (a - k16by10) / 0.0666666f);
  if (a <= k16by9) return 60.0f + 2.0f * (1.0f - (a - k5by3) / 0.111111164f);
  return 60.0f;
}

void UpdateFovAndHudScale() {
  const VirtualScreenSize screen = CurrentVirtualScreen();
  const float aspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
  const float fov = DefaultFieldOfView(aspect);
  g_cvars.fov = fov;
  if (g_supervisor) g_supervisor->SetFieldOfView(fov);

  GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  // With the option on, 5760 x 1080 looks up 1920 x 1080 and gets 900. With it off, no entry
  // matches and the wide aspect gives 768.
  const int32_t keyWidth = gl && gl->GetOption(kOptionTripleScreen) != 0 ? screen.width / 3 : screen.width;
  const auto hudWidth = static_cast<float>(HudWidthFor(keyWidth, screen.height, aspect));
  g_cvars.rHUDxscale = hudWidth;
  // Keeps the HUD's virtual size at 4:3, for example 900 by 675.
  g_cvars.rHUDyscale = hudWidth * 0.75f;
}
