#pragma once
// The driver's settings: the [rastermill] section of "config.ini" and the
// option values that have no key. The defaults are those of a valid driver
// at construction.
#include <cstdint>

namespace rastermill {

struct DriverSettings {
  int32_t windowMode = 0;  // 0 full screen, 1 window
  int32_t vsyncOff = 1;
  int32_t gamma = 8;
  int32_t tripleBuffer = 0;
  int32_t mipmapFiltering = 2;
  int32_t textureFiltering = 2;
  int32_t envMap = 1;
  int32_t bumpMap = 1;
  int32_t illumMap = 1;
  int32_t textureResolution = -1;
  int32_t textureQuality = 32;
  int32_t aaType = 0;
  int32_t aaQuality = 0;
  int32_t psHack = 0;
  int32_t surroundMode = 0;
  int32_t autoMipmap = 1;
  int32_t shaders = 1;
  int32_t maxShaderVersion = 65535;
  int32_t normalizeNormalMaps = 0;
  uint8_t fullsizeCopyBuffer = 1;
  int32_t doGamma = 0;
  int32_t numDynamicLights = 10;
  int32_t doShadows = 1;
  int32_t doSsao = 0;

  // Option values without a key.
  int32_t targetMode = 0;  // option 8
  int32_t stereoEye = 0;   // option 10
  float option11 = 0;
  float stereoShift = 0;  // option 12
  float option13 = 0;
  int32_t scissorMode = 0;  // option 14: 0 or 2
  int32_t option25 = 0;
  int32_t option26 = 0;
};

// The highest texture filtering the options offer.
constexpr int32_t kTextureFilteringMax = 1;

// The sample count an aa_quality asks of the swap chain: 0 and 1 are the
// same choice, one sample ("Off").
constexpr int32_t SampleCountAsked(int32_t aaQuality) { return aaQuality == 0 ? 1 : aaQuality; }

// The windowed size given by "xsize" and "ysize" (0: not given); process-wide,
// kept for the rest of the run once device creation fills them.
struct WindowSizeOverrides {
  int32_t width = 0;
  int32_t height = 0;
};
WindowSizeOverrides& SizeOverrides();

// Set once an adapter of a head-mounted display is chosen; process-wide and
// never cleared in a run (tests put it back).
bool& HmdMode();

// Reads the section into the settings: a "version" other than 3 is answered
// by writing "version" = 3 and keeping every default; otherwise each key is
// read with the current value as its default and clamped to its range.
void ReadConfig(DriverSettings& settings);
// Writes the section's keys (not "version", "do_gamma", "numdynamiclights",
// "xsize" or "ysize").
void WriteConfig(const DriverSettings& settings);

}  // namespace rastermill
