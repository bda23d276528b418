// The video options: the options table of the options screen, and the
// option values read and set by number.
#include <algorithm>
#include <charconv>
#include <iterator>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/narrowtext.h"

namespace rastermill {
namespace {

// Turns the driver's settings into rows for an options screen, applies edited rows, and reads or
// sets single settings by code. GetOptions fills one shared static table from the settings, the
// mode list and the supported sample counts. SetOptions finds rows by position alone, so both
// methods must skip and order rows alike. It then compares the settings with a copy taken
// beforehand and does just the work the differences call for: a reload, a mode change, a window
// switch. GetOption and SetOption bypass the table.
const char* kPresetLabels[] = {"Custom",        "Lowest (16meg)",  "Low (32meg)",       "Medium (64meg)",
                               "High (128meg)", "Higher (256meg)", "Highest (>256meg)", nullptr};
// A label list ends in nullptr and a row's value is the index of its label, so reordering strings
// changes what a choice means.
const char* kOffOn[] = {"Off", "On", nullptr};
const char* kUnsupported[] = {"Unsupported", nullptr};
const char* kWindowModes[] = {"Full Screen", "Window", nullptr};
const char* kTextureResolutions[] = {"Very Low", "Low", "Medium", "High", "Very High", nullptr};
const char* kTextureDepths[] = {"16 bit", "32 bit", nullptr};
const char* kLowHigh[] = {"Low", "High", nullptr};
const char* kLightCounts[] = {"Disabled", "2", "10", "32", nullptr};
const char* kNoLabels[] = {nullptr};
constexpr int32_t kLights[] = {0, 2, 10, 32};

// Eight rows are added in every case; Window mode, Antialiasing mode and VSync are conditional.
// The add lambda in GetOptions checks no bound, so a new row needs a higher limit here.
constexpr int kMaxRows = 11;

// The table lives in static storage and is rebuilt on every call.
struct OptionStorage {
  OptionEntry rows[kMaxRows];
  OptionTable table;
  // Counts 2 to 31 give thirty texts, and "31x" with its terminator fills four characters. The
  // label list adds "Off" and the closing nullptr, hence 32.
  char aaText[30][4];
  const char* aaLabels[32];
};
OptionStorage g_options;

// A float value read back as an integer, truncated; beyond int32 it stops
// at the limit.
int32_t Truncate(float v) {
  // NaN alone differs from itself. It would pass both limit tests below, and casting it to an
  // integer is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Whether a row holds one of its labels' choices. A choice outside them (a
// script's table too short, or holding a number no label has) is none: the
// setting behind the row stays as it is.
bool Chosen(const OptionEntry* row) { return row && ChoiceHasLabel(*row); }

// Finds a light count's index in kLights, so the two must change together: 10 gives 2, and an
// unlisted count such as 5 gives 0.
int32_t LightRowValue(int32_t lights) {
  switch (lights) {
    case 2:
      return 1;
    case 10:
      return 2;
    case 32:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// True for a picture at least three times as wide as high: 5760 by 1080 qualifies, 2560 by 1080
// does not. The height test guards the division.
bool CDirectX::Surround() const { return m_height > 0 && m_width / m_height >= 3; }

// Returns the number of the preset whose tested values all match the present mode and settings,
// else 0, the "Custom" label. Lights and shadows play no part.
int32_t CDirectX::RecognisePreset() const {
  const DriverSettings& s = m_settings;
  const bool small = m_width == 800 && m_height == 600 && m_bits == 32 && s.illumMap == 1 && s.envMap == 1 &&
                     s.aaType == 0 && s.fullsizeCopyBuffer == 0;
  if (small) {
    if (s.textureResolution == kTextureFilteringMax && s.textureQuality == 16 && s.bumpMap == 0 &&
        s.mipmapFiltering == 1 && s.textureFiltering == 1)
      return 1;
    if (s.textureResolution == 1 && s.textureQuality == 32 && s.bumpMap == 1 && s.mipmapFiltering == 2 &&
        s.textureFiltering == 1)
      return 2;
    // Presets 3 and 4 are told apart by nothing: 4 is never reported.
    if (s.textureResolution == 0 && s.textureQuality == 32 && s.bumpMap == 1 && s.mipmapFiltering == 2 &&
        s.textureFiltering == 2)
      return 3;
  }
  const bool large = m_bits == 32 && s.illumMap == 1 && s.textureResolution == -1 && s.textureQuality == 32 &&
                     s.envMap == 1 && s.bumpMap == 1 && s.mipmapFiltering == 2 &&
                     s.textureFiltering == kTextureFilteringMax;
  if (large) {
    if (s.aaType == 0 && s.fullsizeCopyBuffer == 0) return 5;
    if (s.aaType == 1 && s.fullsizeCopyBuffer == 1) return 6;
  }
  return 0;
}

// Turns the sample count into its place among the supported counts, with 0 for "Off". If 2, 4 and
// 8 are supported, 4 gives 2; an unsupported 6 gives 0.
int32_t CDirectX::AntialiasingRowValue() const {
  const int32_t quality = m_settings.aaQuality;
  if (quality == 0 || quality == 1) return 0;
  int32_t position = 0;
  for (int32_t n = 2; n < 32; ++n) {
    if (!m_msaaQuality[n]) continue;
    ++position;
    if (n == quality) return position;
  }
  return 0;
}

// The inverse of AntialiasingRowValue: with 2, 4 and 8 supported, row 3 gives 8 samples. A k
// beyond the supported counts comes back unchanged.
int32_t CDirectX::AntialiasingCount(int32_t k) const {
  int32_t position = 0;
  for (int32_t n = 2; n < 32; ++n) {
    if (!m_msaaQuality[n]) continue;
    if (++position == k) return n;
  }
  return k;
}

// The returned table and its strings belong to the driver and are overwritten by the next call. A
// row added, moved or made conditional here needs the same change in SetOptions.
OptionTable* CDirectX::GetOptions() {
  DriverSettings& s = m_settings;
  const bool hmd = HmdMode();
  OptionStorage& o = g_options;
  int count = 0;
  const auto add = [&](const char* title, const char** labels, int32_t value) {
    o.rows[count++] = OptionEntry{title, labels, value};
  };

  add("Visual Quality", kPresetLabels, RecognisePreset());
  add("Resolution", m_modeList.labels ? const_cast<const char**>(m_modeList.labels) : kNoLabels, m_mode);
  if (Surround()) {
    add("Triple Monitor Surround Gaming Mode", kOffOn, s.surroundMode);
  } else {
    // Building the table also writes a setting: surround is switched off while the picture is too
    // narrow for it.
    s.surroundMode = 0;
    add("Triple Monitor Surround Gaming Mode", kUnsupported, 0);
  }
  if (!hmd) add("Window mode", kWindowModes, s.windowMode);
  if (m_msaaQuality[2] != 0 && !hmd) {
    int labels = 0;
    o.aaLabels[labels++] = "Off";
    for (int n = 2; n < 32; ++n) {
      if (!m_msaaQuality[n]) continue;
      char* text = o.aaText[n - 2];
      // "2x" up to "31x".
      char* end = std::to_chars(text, text + 2, n).ptr;
      end[0] = 'x';
      end[1] = '\0';
      o.aaLabels[labels++] = text;
    }
    o.aaLabels[labels] = nullptr;
    add("Antialiasing mode", o.aaLabels, AntialiasingRowValue());
  }
  // The setting runs against the labels: 3 is "Very Low" at index 0, and -1 is "Very High" at
  // index 4.
  add("Texture Resolution", kTextureResolutions, 3 - s.textureResolution);
  add("Texture Depth", kTextureDepths, s.textureQuality == 32 ? 1 : 0);
  if (!hmd) add("VSync", kOffOn, s.vsyncOff == 0 ? 1 : 0);
  add("Ice Refraction Resolution", kLowHigh, s.fullsizeCopyBuffer ? 1 : 0);
  add("Dynamic Lights", kLightCounts, LightRowValue(s.numDynamicLights));
  add("Shadows (requires Dynamic Lights)", kOffOn, s.doShadows != 0 ? 1 : 0);

  o.table.entries = o.rows;
  o.table.count = count;
  return &o.table;
}

// Works in stages: locate the rows, copy the old settings, take over valid choices, lay a preset
// over them, then reload or change mode according to what differs from the copy. The device work
// comes last because it needs the final settings.
void CDirectX::SetOptions(OptionTable* table) {
  if (!table || !table->entries || table->count <= 0) return;
  DriverSettings& s = m_settings;
  const bool hmd = HmdMode();

  // The rows as GetOptions made them on the present state.
  int row = 0;
  // Hands out the next row, or null without advancing when the row is not in the table. The
  // conditions must equal those in GetOptions: Texture Resolution is at index 3 in HmdMode, but at
  // 5 when the window and antialiasing rows precede it.
  const auto next = [&](bool present) -> const OptionEntry* {
    if (!present || row >= table->count) return nullptr;
    return &table->entries[row++];
  };
  const OptionEntry* presetRow = next(true);
  const OptionEntry* modeRow = next(true);
  const OptionEntry* surroundRow = next(true);
  const OptionEntry* windowRow = next(!hmd);
  const OptionEntry* aaRow = next(m_msaaQuality[2] != 0 && !hmd);
  const OptionEntry* resolutionRow = next(true);
  const OptionEntry* depthRow = next(true);
  const OptionEntry* vsyncRow = next(!hmd);
  const OptionEntry* iceRow = next(true);
  const OptionEntry* lightsRow = next(true);
  const OptionEntry* shadowsRow = next(true);
  // A table that is not one GetOptions made changes nothing.
  if (!shadowsRow) return;

  // Taken before the first change, as the reload and mode decisions below compare against it.
  const DriverSettings old = s;
  const int32_t oldMode = m_mode;
  // A row left at the value GetOptions showed keeps the setting behind it:
  // some labels stand for several settings ("Off" for one sample asked as 0
  // or 1 and for a count the device lacks, "16 bit" for any depth but 32,
  // "Disabled" for a light count the list lacks), and setting the label's
  // own value would change what the player left alone.
  const int32_t shownAntialiasing = AntialiasingRowValue();
  const int32_t shownDepth = s.textureQuality == 32 ? 1 : 0;
  const int32_t shownLights = LightRowValue(s.numDynamicLights);
  const int32_t shownShadows = s.doShadows != 0 ? 1 : 0;

  // No preset is applied without a choice of one.
  const int32_t preset = Chosen(presetRow) ? presetRow->value : 0;
  // A mode number that names no mode leaves the mode as it is.
  if (modeRow->value >= 0 && modeRow->value < m_modeList.count) m_mode = modeRow->value;
  if (Chosen(surroundRow)) s.surroundMode = surroundRow->value;
  if (Chosen(windowRow)) s.windowMode = windowRow->value;
  if (Chosen(aaRow) && aaRow->value != shownAntialiasing) {
    s.aaQuality = aaRow->value == 0 ? 1 : AntialiasingCount(aaRow->value);
    s.aaType = 0;
  }
  // Kept within the range the file allows.
  if (Chosen(resolutionRow)) s.textureResolution = std::clamp(3 - resolutionRow->value, -1, 3);
  if (Chosen(depthRow) && depthRow->value != shownDepth) s.textureQuality = depthRow->value ? 32 : 16;
  if (Chosen(vsyncRow)) s.vsyncOff = vsyncRow->value == 0 ? 1 : 0;
  if (Chosen(iceRow)) s.fullsizeCopyBuffer = iceRow->value ? 1 : 0;
  const bool lightsPicked = Chosen(lightsRow) && lightsRow->value != shownLights &&
                            lightsRow->value < static_cast<int32_t>(std::size(kLights));
  if (lightsPicked) s.numDynamicLights = kLights[lightsRow->value];
  // Saved as soon as the count changes, because SelectHmdAdapter takes the count from this key and
  // not from the settings.
  if (s.numDynamicLights != old.numDynamicLights) ConfigWriteInt("numdynamiclights", s.numDynamicLights);
  const bool shadowsPicked = Chosen(shadowsRow) && shadowsRow->value != shownShadows;
  if (Chosen(shadowsRow)) s.doShadows = shadowsRow->value ? 1 : 0;
  // Shadows need dynamic lights: a choice on either row that leaves none
  // turns shadows and ambient occlusion off; both rows left as they were
  // change neither.
  const bool lightsChosen = lightsPicked || shadowsPicked;
  if (s.numDynamicLights == 0 && lightsChosen) {
    s.doShadows = 0;
    s.doSsao = 0;
  }

  // A preset overwrites what the rows above have just set; 0 leaves them alone. Presets 1 to 4
  // also pick the default mode, unless FindDefaultMode returns a negative number.
  if (preset >= 1 && preset <= 6) {
    struct Preset {
      bool defaultMode;
      int32_t resolution, quality, env, bump, illum, mip, filter, aa;
      uint8_t fullsize;
    };
    // Entry 0 is a filler that lets the preset number serve as the index.
    static constexpr Preset kPresets[7] = {
        {},
        {true, 2, 16, 1, 0, 1, 1, 1, 0, 0},
        {true, 1, 32, 1, 1, 1, 2, 1, 0, 0},
        {true, 0, 32, 1, 1, 1, 2, 2, 0, 0},
        {true, 0, 32, 1, 1, 1, 2, 2, 0, 0},
        {false, -1, 32, 1, 1, 1, 2, 2, 0, 0},
        {false, -1, 32, 1, 1, 1, 2, 2, 4, 1},
    };
    const Preset& p = kPresets[preset];
    if (p.defaultMode) {
      const int32_t mode = FindDefaultMode(m_modeList);
      if (mode >= 0) m_mode = mode;
    }
    s.textureResolution = p.resolution;
    s.textureQuality = p.quality;
    s.envMap = p.env;
    s.bumpMap = p.bump;
    s.illumMap = p.illum;
    s.mipmapFiltering = p.mip;
    s.textureFiltering = p.filter;
    s.aaQuality = p.aa;
    s.fullsizeCopyBuffer = p.fullsize;
    s.aaType = 0;
  }
  s.textureFiltering = std::min(s.textureFiltering, kTextureFilteringMax);

  // Only these settings call for a reload; a change of bump mapping or vsync alone does not.
  // Textures are freed before the base shaders load, and the two optional callbacks run last.
  if (s.textureQuality != old.textureQuality || s.textureResolution != old.textureResolution ||
      s.numDynamicLights != old.numDynamicLights || s.doShadows != old.doShadows || s.doSsao != old.doSsao ||
      s.fullsizeCopyBuffer != old.fullsizeCopyBuffer) {
    FreeAllTextures();
    DriverLog(0, "Reloading base shaders...");
    LoadBaseShaders();
    DriverLog(0, "done.\nReloading Textures...");
    if (m_deviceResetCallback) m_deviceResetCallback(m_deviceResetUser);
    if (m_reloadedCallback) m_reloadedCallback(m_reloadedUser);
    DriverLog(0, "done.\n");
  }

  // Compares the counts asked for, not the raw settings, so two values that ask for the same count
  // cause no mode change.
  const bool antialiasingChanged =
      SampleCountAsked(s.aaQuality) != SampleCountAsked(old.aaQuality) || s.aaType != old.aaType;
  const bool windowChanged = s.windowMode != old.windowMode;
  if (!windowChanged && !antialiasingChanged && m_mode == oldMode) return;
  if (m_mode != oldMode || antialiasingChanged) ChangeModeFromOptions(antialiasingChanged);
  // A window mode of 0 means full screen. A failed switch is logged and the setting keeps the new
  // choice.
  if (windowChanged && m_pSwapChain) {
    const HRESULT hr = m_pSwapChain->SetFullscreenState(s.windowMode == 0 ? TRUE : FALSE, nullptr);
    LogLine("SetOptions: m_pSwapChain->SetFullscreenState hr = %d (0x%08x)\n", hr, static_cast<unsigned>(hr));
  }
}

// Fractional settings travel as thousandths: a stereoShift of 0.25 reads as 250. Codes 16, 20 and
// 21 answer a constant 1, and an unknown code answers 0, which a caller cannot tell from a setting
// of 0.
int32_t CDirectX::GetOption(int32_t code) {
  const DriverSettings& s = m_settings;
  switch (code) {
    case 0:
      return s.bumpMap;
    case 1:
      return s.illumMap;
    case 2:
      return s.envMap;
    case 4:
      return s.shaders;
    case 5:
      return s.shaders ? std::min(s.maxShaderVersion, 1024) : 0;
    case 6:
      return s.doGamma;
    case 7:
      return s.surroundMode;
    case 8:
      return s.targetMode;
    case 10:
      return s.stereoEye;
    case 11:
      return Truncate(s.option11 * 1000.0f);
    case 12:
      return Truncate(s.stereoShift * 1000.0f);
    case 13:
      return Truncate(s.option13);
    case 14:
      return s.scissorMode ? 1 : 0;
    case 16:
    case 20:
    case 21:
      return 1;
    case 22:
      return s.numDynamicLights;
    case 23:
      return s.doShadows;
    case 24:
      return s.doSsao;
    case 25:
      return s.option25;
    case 26:
      return s.option26;
    default:
      return 0;
  }
}

// Accepts fewer codes than GetOption reads: 5, 6, 7 and 20 to 24 are ignored here. Values are
// stored without a range check.
void CDirectX::SetOption(int32_t code, int32_t value) {
  DriverSettings& s = m_settings;
  switch (code) {
    case 0:
      s.bumpMap = value;
      break;
    case 1:
      s.illumMap = value;
      break;
    case 2:
      s.envMap = value;
      break;
    case 4:
      s.shaders = value;
      if (value == 0) {
        BindVertexEffect(nullptr);
        BindPixelEffect(nullptr);
      }
      break;
    case 8:
      // Targets are rebound only on a real change. Mode 1 binds depth with no colour target;
      // leaving it restores the targets through BindCurrentTargets.
      if (value != s.targetMode) {
        s.targetMode = value;
        if (m_context) {
          if (value == 1)
            m_context->OMSetRenderTargets(0, nullptr, m_currentDepth);  // depth-only drawing
          else
            BindCurrentTargets();
        }
      }
      break;
    case 10:
      s.stereoEye = value;
      break;
    case 11:
      s.option11 = static_cast<float>(value) / 1000.0f;
      break;
    case 12:
      s.stereoShift = static_cast<float>(value) / 1000.0f;
      break;
    case 13:
      s.option13 = static_cast<float>(value);
      break;
    case 14:
      // Any nonzero value is stored as 2 and read back as 1. The flags in force are passed on
      // again so that SetBlendFlags runs with the new scissor mode.
      s.scissorMode = value ? 2 : 0;
      SetBlendFlags(m_blendFlags);
      break;
    case 16:
      SelectHmdAdapter(value);
      break;
    case 25:
      s.option25 = value;
      break;
    case 26:
      s.option26 = value;
      break;
    default:
      break;
  }
}

// The option value names the adapter by its LUID: the interface's 32 bits
// carry the low part (the high part 0); 0 selects the default adapter.
void CDirectX::SelectHmdAdapter(int32_t value) {
  // Adapter 0 is the fallback: if no LUID matches, the loop leaves it selected, and the settings
  // and HmdMode stay untouched.
  m_selectedAdapter = 0;
  if (value == 0) {
    MakeModeListCurrent(0);
    return;
  }
  const LUID wanted{static_cast<DWORD>(value), 0};
  for (size_t i = 0; i < m_adapters.Count(); ++i) {
    DXGI_ADAPTER_DESC1 desc{};
    if (FAILED(m_adapters.Adapter(i)->GetDesc1(&desc))) continue;
    if (desc.AdapterLuid.LowPart != wanted.LowPart || desc.AdapterLuid.HighPart != wanted.HighPart) continue;
    DriverSettings& s = m_settings;
    m_selectedAdapter = static_cast<int32_t>(i);
    // A match forces windowed output without antialiasing or vsync. The light count is reread from
    // the configuration, 10 by default, and held to 0 to 32.
    s.windowMode = 1;
    s.aaType = 0;
    s.aaQuality = 0;
    s.vsyncOff = 1;
    HmdMode() = true;
    s.numDynamicLights = std::clamp(ConfigGetInt("numdynamiclights", 10), 0, 32);
    const std::string name = NarrowText(desc.Description, std::size(desc.Description), 255);
    DriverLog(1, "Found HMD adapter device id: %u, name:'%s'\n", desc.DeviceId, name.c_str());
    break;
  }
  DriverLog(1, "Using adapter %d for HMD.\n", m_selectedAdapter);
  MakeModeListCurrent(static_cast<size_t>(m_selectedAdapter));
}

}  // namespace rastermill
