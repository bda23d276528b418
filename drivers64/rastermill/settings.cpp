// The [rastermill] section of "config.ini".
#include "drivers64/rastermill/settings.h"

#include <algorithm>

#include "drivers64/rastermill/hostservices.h"

namespace rastermill {
namespace {

constexpr int kConfigVersion = 3;

// How a value read from the file is brought into its range.
enum class Range {
  kClamp,       // to [low, high]
  kNone,        // as it is
  kAtLeastOne,  // 1 or more reads as 1, anything else as 0
};

// One row ties a key to an int32_t member of DriverSettings, so a single loop can read or write
// all of them. The bounds low and high count only for Range::kClamp.
struct IntKey {
  const char* key;
  int32_t DriverSettings::*field;
  Range range;
  int32_t low;
  int32_t high;
};

// The keys read with the current value as their default, in file order.
constexpr IntKey kReadKeys[] = {
    {"windowmode", &DriverSettings::windowMode, Range::kClamp, 0, 1},
    {"vsyncoff", &DriverSettings::vsyncOff, Range::kClamp, 0, 1},
    {"gamma", &DriverSettings::gamma, Range::kClamp, 0, 19},
    {"triplebuffer", &DriverSettings::tripleBuffer, Range::kClamp, 0, 1},
    {"mipmapfiltering", &DriverSettings::mipmapFiltering, Range::kClamp, 0, 2},
    {"texturefiltering", &DriverSettings::textureFiltering, Range::kClamp, 0, 2},
    {"envmap", &DriverSettings::envMap, Range::kClamp, 0, 1},
    {"bumpmap", &DriverSettings::bumpMap, Range::kClamp, 0, 1},
    {"illummap", &DriverSettings::illumMap, Range::kClamp, 0, 1},
    {"textureresolution", &DriverSettings::textureResolution, Range::kClamp, -1, 3},
    {"texturequality", &DriverSettings::textureQuality, Range::kNone, 0, 0},
    {"aa_type", &DriverSettings::aaType, Range::kClamp, 0, 16},
    {"aa_quality", &DriverSettings::aaQuality, Range::kClamp, 0, 16},
    {"ps_hack", &DriverSettings::psHack, Range::kClamp, 0, 1},
    {"surroundmode", &DriverSettings::surroundMode, Range::kClamp, 0, 1},
    {"automipmap", &DriverSettings::autoMipmap, Range::kClamp, 0, 1},
    {"shaders", &DriverSettings::shaders, Range::kClamp, 0, 1},
    {"maxshaderversion", &DriverSettings::maxShaderVersion, Range::kClamp, 0, 65535},
    {"normalizenormalmaps", &DriverSettings::normalizeNormalMaps, Range::kClamp, 0, 1},
};

// With kClamp and bounds 0 to 19, 25 becomes 19 and -4 becomes 0. kAtLeastOne turns 7 into 1 and
// -4 into 0.
int32_t Bring(int32_t value, Range range, int32_t low, int32_t high) {
  switch (range) {
    case Range::kClamp:
      return std::clamp(value, low, high);
    case Range::kAtLeastOne:
      return value >= 1 ? 1 : 0;
    case Range::kNone:
      break;
  }
  return value;
}

}  // namespace

// The function-local static is built on the first call, and the returned reference lets callers
// change the shared value in place.
WindowSizeOverrides& SizeOverrides() {
  static WindowSizeOverrides overrides;
  return overrides;
}

bool& HmdMode() {
  static bool hmd = false;
  return hmd;
}

void ReadConfig(DriverSettings& s) {
  // A missing version reads as 0 and so counts as a mismatch. The early return leaves the settings
  // and SizeOverrides untouched, and the version written here lets a later call go on to read the
  // keys.
  if (ConfigGetInt("version", 0) != kConfigVersion) {
    ConfigWriteInt("version", kConfigVersion);
    return;
  }
  // Passing the current field as the default means an absent key keeps its value, though that
  // value still goes through Bring.
  for (const IntKey& k : kReadKeys) s.*k.field = Bring(ConfigGetInt(k.key, s.*k.field), k.range, k.low, k.high);
  // Read outside the table because the field is a uint8_t, which the table's int32_t member
  // pointers cannot address.
  s.fullsizeCopyBuffer =
      static_cast<uint8_t>(Bring(ConfigGetInt("fullsize_copybuffer", s.fullsizeCopyBuffer), Range::kAtLeastOne, 0, 1));
  s.doGamma = Bring(ConfigGetInt("do_gamma", s.doGamma), Range::kAtLeastOne, 0, 1);
  // From here on the defaults are literals, so an absent key resets the field whatever it held
  // before: 10 lights, shadows on, SSAO off.
  s.numDynamicLights = std::clamp(ConfigGetInt("numdynamiclights", 10), 0, 32);
  s.doShadows = ConfigGetInt("doshadows", 1) > 0 ? 1 : 0;
  s.doSsao = ConfigGetInt("dossao", 0) > 0 ? 1 : 0;
  // These go to the process-wide overrides rather than to s, and are stored without clamping.
  SizeOverrides().width = ConfigGetInt("xsize", 0);
  SizeOverrides().height = ConfigGetInt("ysize", 0);
}

void WriteConfig(const DriverSettings& s) {
  // Uses the same table as ReadConfig, so a row added there is both read and written. Values go
  // out as they stand; ranges are applied only on reading.
  for (const IntKey& k : kReadKeys) ConfigWriteInt(k.key, s.*k.field);
  ConfigWriteInt("fullsize_copybuffer", s.fullsizeCopyBuffer ? 1 : 0);
  ConfigWriteInt("doshadows", s.doShadows);
  ConfigWriteInt("dossao", s.doSsao);
}

}  // namespace rastermill
