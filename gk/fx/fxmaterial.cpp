// Building an effect material from its definition: the technique chain and
// the keys of a pass.
#include "gk/fx/fxmaterial.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "gk/colorconv.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxshared.h"
#include "gk/fx/fxvalues.h"
#include "gk/gamelog.h"
#include "gk/gkenvelope.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "include/gkeffect.h"
#include "include/supermaterial.h"

namespace {

// Load flags added to the texture flags of colour textures, and the fixed
// flags of normal maps.
constexpr int32_t kColourTextureFlag = 0x100;
constexpr int32_t kNormalMapFlags = 0x21;
constexpr uint32_t kClampFlags = 0xE0000000u;
constexpr uint32_t kFilterLinear = 0x08000000u;
constexpr uint32_t kFilterPoint = 0x10000000u;
constexpr uint32_t kFilterAnisotropic = 0x18000000u;

// Material flags the keys set.
constexpr uint32_t kFlagAlphaTest = 0x10;
constexpr uint32_t kFlagAmbient = 0x100;
constexpr uint32_t kFlagTextureFactor = 0x200;
constexpr uint32_t kFlagTextureFactorAlpha = 0x1000;
constexpr uint32_t kFlagBackgroundCopy = 0x8000;

// ParsePass ORs the flags of the entry whose name matches exactly into the material flags. A name
// that is not listed adds no bits, so such a pass draws without blend flags, and nothing is
// logged.
struct BlendMode {
  const char* name;
  uint32_t flags;
};
constexpr BlendMode kBlendModes[] = {
    {"one", 0x3}, {"srcalpha", 0x21}, {"premultiplied", 0x2001}, {"oneone", 0x401}, {"destcolor", 0x41},
};

// How a texture key loads: with the texture flags and the colour flag, with
// the normal-map flags, or with the texture flags alone.
enum class TextureLoad { kColour, kNormal, kPlain };
// ReadTextures walks the table in order and stops at the first texture that cannot be had, so the
// order of the entries decides which slots are already filled when a pass fails.
struct TextureKey {
  const char* key;
  int slot;
  TextureLoad load;
};
constexpr TextureKey kTextureKeys[] = {
    {"Texture", kTextureBase, TextureLoad::kColour},
    {"EnvTexture", kTextureEnvironment, TextureLoad::kColour},
    {"IllumTexture", kTextureIllumination, TextureLoad::kColour},
    {"BumpTexture", kTextureBump, TextureLoad::kNormal},
    {"DetailNormalTexture", kTextureDetailNormal, TextureLoad::kNormal},
    {"DetailColorTexture", kTextureDetailColour, TextureLoad::kColour},
    {"GlossTexture", kTextureGloss, TextureLoad::kPlain},
    {"DetailGlossTexture", kTextureDetailGloss, TextureLoad::kPlain},
};
constexpr const char* kBackgroundCopyName = "BGBUFFER";

// Takes null, so the result of Lookup can go straight in: a missing or bound key simply compares
// false. The match is exact and case-sensitive, so "True" does not count as "true".
bool Is(const char* value, const char* text) { return value && std::strcmp(value, text) == 0; }

// The render core's material of that name (a new unnamed one for null);
// without a render core a private unnamed one.
SuperMaterial* AcquireRenderMaterial(const char* name) {
  return g_supervisor ? g_supervisor->GetMaterial(name) : new SuperMaterial;
}

void LetGoRenderMaterial(SuperMaterial* material) {
  if (!material) return;
  if (g_supervisor) {
    g_supervisor->ReleaseMaterial(material);
    return;
  }
  // Without the render core only a private one is freed: named ones went
  // with the render core's cache.
  if (!material->name) delete material;
}

// Null without a render core. ReadTextures treats that as a failed pass, while
// ReadTextureAnimation keeps the null as an empty frame.
SuperTexture* AcquireTexture(const char* name, int32_t flags) {
  return g_supervisor ? g_supervisor->GetTexture(name, flags) : nullptr;
}

void LetGoTexture(SuperTexture* texture) {
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
}

void AddReference(GKEffect* program) {
  if (program) ++program->m_references;
}

// A registered program usable for drawing: it has a driver effect.
GKEffect* FindUsableShader(const char* name, int32_t kind) {
  // A program without a driver effect counts as absent. For a program named by the pass this makes
  // ReadPrograms fail; for a ".0lights" variant it only leaves the pointer null.
  GKEffect* program = FindShader(name, kind);
  return program && program->m_driverEffect ? program : nullptr;
}

// Compares all four channels exactly, alpha included. A channel that is not a number counts as a
// difference, so Animates then answers true.
bool Differ(const float* a, const float* b) {
  for (int c = 0; c < 4; ++c)
    if (a[c] != b[c] || std::isnan(a[c]) || std::isnan(b[c])) return true;
  return false;
}

}  // namespace

// Without a definition the object stays empty, with no render material. LoadTechniques creates its
// passes this way and fills them with ParsePass.
FXMaterial::FXMaterial(const FXDefinition* definition) {
  if (!definition) return;
  if (definition->Name()) m_name = definition->Name();
  LoadTechniques(definition);
}

FXMaterial::~FXMaterial() {
  // This has to come before the render material goes: ReleaseFrames empties slot 0 through
  // m_material, and that slot holds a reference of its own to the shown frame.
  Release();
  if (m_envelope) GKEnvelope::Release(m_envelope);
  LetGoRenderMaterial(m_material);
  m_material = nullptr;
}

// The render material and the envelope stay. A rebuild has to call this before LoadTechniques,
// which appends to m_passes, m_bindings and m_constants without clearing them first; old passes
// left in front would be the ones adopted and drawn.
void FXMaterial::Release() {
  // Each pass lets its render material go as it is deleted.
  m_passes.clear();
  m_currentPass = 0;
  m_instanceLimit = m_glowInstanceLimit = 1;
  ReleaseFrames();
  // They name the programs and driver effects of this build, which a
  // rebuild after a device reset replaces.
  for (int s = 0; s < 2; ++s) {
    m_bindings[s].clear();
    m_constants[s].clear();
  }
}

void FXMaterial::ReleaseFrames() {
  // Without frames slot 0 holds an ordinary base texture or nothing, and it must not be emptied
  // here.
  if (m_frames.empty()) return;
  ShowFrame(nullptr);
  for (SuperTexture* frame : m_frames) LetGoTexture(frame);
  m_frames.clear();
}

// Slot 0 holds a reference to the frame it shows, as every slot holds one
// to its texture: the render material may be shared by name with another
// material, whose loading or end lets go of what the slot holds.
void FXMaterial::ShowFrame(SuperTexture* frame) {
  if (!m_material) return;
  SuperTexture*& slot = m_material->textures[kTextureBase];
  // Showing the same frame again changes no counts. A null frame gets past this test when the slot
  // is filled and empties it, which is how a missing animation texture shows.
  if (slot == frame) return;
  if (frame) ++frame->references;
  LetGoTexture(slot);
  slot = frame;
}

void FXMaterial::UseRenderMaterial(const char* name) {
  // The new one first: for a named material it is the same record, which
  // must not drop to no reference in between.
  SuperMaterial* fresh = AcquireRenderMaterial(name);
  LetGoRenderMaterial(m_material);
  m_material = fresh;
}

// Tries the rows of the list in order. If row 0 has two passes and the second fails, the first is
// dropped too and row 1 starts afresh. When no row builds, m_passes stays empty and BeginPass
// falls back to this material's own render material.
void FXMaterial::LoadTechniques(const FXDefinition* definition) {
  if (!definition) return;
  const char* techniques = definition->Get("Techniques");
  if (!techniques) {
    // There is no outer definition here, so a value that starts with '/' is returned as it stands
    // instead of being redirected.
    ParsePass(definition, nullptr);
    return;
  }
  const char* name = definition->Name() ? definition->Name() : "";
  // Done before the list is looked up, so the material has the render material of its own name
  // even when the list is missing.
  UseRenderMaterial(definition->Name());
  FXInfoList* list = g_fxinfo ? g_fxinfo->FindList(techniques) : nullptr;
  if (!list) {
    LogPrintf(g_game_log, "Error: NULL technique list for effect '%s', technique '%s'!\n", name, techniques);
    return;
  }
  for (int row = 0; row < list->Count(); ++row) {
    const char* technique = list->GetRow(row)->Word(0);
    // g_fxinfo cannot be null here, because the list was found through it.
    const FXEffectInfo* effect = g_fxinfo->FindEffect(technique);
    if (!effect) {
      LogPrintf(g_game_log, "Error: NULL passes for technique '%s' in effect '%s!\n", technique ? technique : "",
                name);
      continue;
    }
    // A technique without passes has nothing to draw with.
    bool built = effect->Count() > 0;
    for (int i = 0; built && i < effect->Count(); ++i) {
      auto pass = std::make_unique<FXMaterial>();
      // The definition being loaded becomes the outer one of each pass, so the passes of a shared
      // technique can draw values from it with "/key". A false result ends the loop before the
      // pass is stored.
      built = pass->ParsePass(effect->Definition(i), definition);
      if (built) m_passes.push_back(std::move(pass));
    }
    if (built) {
      AdoptFirstPass();
      return;
    }
    // Passes built before the failing one go as well, so AdoptFirstPass can never find a pass of a
    // rejected technique at the front.
    m_passes.clear();
    m_instanceLimit = m_glowInstanceLimit = 1;
  }
}

// Needs at least one pass, which the check for an empty effect in LoadTechniques ensures. The copy
// lets code that reads this material's render material see the first pass's look, while BeginPass
// draws with the passes themselves.
void FXMaterial::AdoptFirstPass() {
  const FXMaterial& first = *m_passes.front();
  m_instanceLimit = first.m_instanceLimit;
  m_glowInstanceLimit = first.m_glowInstanceLimit;
  SuperMaterial* to = m_material;
  const SuperMaterial* from = first.m_material;
  if (!to || !from) return;
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    SuperTexture* texture = from->textures[slot];
    // The new reference comes before the old one is let go. If the pass has the same name as this
    // material, both slots are one and the same slot, and the other order could drop the last
    // reference to a texture still in use.
    if (texture) ++texture->references;
    LetGoTexture(to->textures[slot]);
    to->textures[slot] = texture;
  }
  to->fragmentProgram = from->fragmentProgram;
  to->vertexProgram = from->vertexProgram;
  to->pairProgram = from->pairProgram;
  m_altPixel = first.m_altPixel;
  m_altVertex = first.m_altVertex;
  m_altPair = first.m_altPair;
  // The pass keeps its own pointers to these programs, so each copied pointer is counted
  // separately. Null ones are skipped.
  for (GKEffect* program : {to->fragmentProgram, to->vertexProgram, to->pairProgram, m_altPixel, m_altVertex, m_altPair})
    AddReference(program);
  Copy4(to->diffuse, from->diffuse);
  Copy4(to->ambient, from->ambient);
  Copy4(to->specular, from->specular);
  Copy4(to->extra, from->extra);
  to->specularExponent = from->specularExponent;
  to->selfIllumination = from->selfIllumination;
  to->alphaReference = from->alphaReference;
  to->flags = from->flags;
}

// The redirect is tested before the binding, so both can apply to one key. With "scroll" set to
// "/Speed" in the pass and "Speed" set to "_wind" outside, a binding named "wind" is stored for
// the scroll id and null comes back, so the caller keeps its default. Only one redirect is
// followed: an outer value that itself starts with '/' is returned unchanged.
const char* FXMaterial::Lookup(const FXDefinition* pass, const FXDefinition* outer, const char* key, uint32_t id,
                               GKGLEffect* effect, const GKGLEffectHandle& handle) {
  const char* value = pass->Get(key);
  if (outer && value && value[0] == '/') value = outer->Get(value + 1);
  if (value && value[0] == '_') {
    // The name is copied into the binding's string, so the binding does not depend on how long the
    // definition lives.
    m_bindings[m_readingSet].push_back({value + 1, effect, id, handle});
    return nullptr;
  }
  return value;
}

const char* FXMaterial::LookupWithOuter(const FXDefinition* pass, const FXDefinition* outer, const char* key) {
  // Tests for the key and not for a usable value: a key the pass binds with "_name" yields null
  // and still hides the outer one. Both ways bind with id 0, for which SetParameter does nothing.
  if (pass->Has(key) || !outer) return Lookup(pass, outer, key, kFXParamNone);
  const char* value = outer->Get(key);
  if (value && value[0] == '_') {
    m_bindings[m_readingSet].push_back({value + 1, nullptr, kFXParamNone, {}});
    return nullptr;
  }
  return value;
}

bool FXMaterial::ParsePass(const FXDefinition* pass, const FXDefinition* outer) {
  if (!pass) return false;
  m_readingSet = 0;
  // Cleared before ReadColours, which ORs the fade type into these bits.
  m_transformFlags = 0;
  // Has to run before the render material is swapped, since it empties slot 0 of the one that
  // shows the frame.
  ReleaseFrames();
  m_altPixel = m_altVertex = m_altPair = nullptr;
  UseRenderMaterial(pass->Name());
  SuperMaterial* material = m_material;

  ReadColours(pass, outer);

  // A "TextureFlags" key replaces this 1, while clamping and filter are ORed on top. With the
  // default, "ClampUVW" true and "Filter" Linear the result is 0xE8000001, and colour textures
  // load with 0xE8000101.
  int32_t textureFlags = 1;
  if (const char* value = Lookup(pass, outer, "TextureFlags", kFXParamNone)) textureFlags = FXReadInt(value);
  if (Is(Lookup(pass, outer, "ClampUVW", kFXParamNone), "true")) textureFlags |= static_cast<int32_t>(kClampFlags);
  if (const char* filter = Lookup(pass, outer, "Filter", kFXParamNone)) {
    if (Is(filter, "Linear"))
      textureFlags |= static_cast<int32_t>(kFilterLinear);
    else if (Is(filter, "Point"))
      textureFlags |= static_cast<int32_t>(kFilterPoint);
    else if (Is(filter, "Anisotropic"))
      textureFlags |= static_cast<int32_t>(kFilterAnisotropic);
    else
      LogPrintfLevel(g_game_log, 1, "Unknown FXMaterial Filter type: %s\n", filter);
  }
  Lookup(pass, outer, "sRGB", kFXParamNone);  // only ever bound

  ReadTextureAnimation(pass, outer, textureFlags);
  // An age of -1 differs from 0, so SetAge does not take its early return and really evaluates.
  // This fills the diffuse colour and shows the first frame, and it needs the colours and frames
  // read above.
  m_age = -1.0f;
  SetAge(0.0f);

  m_scroll[0] = m_scroll[1] = m_scroll[2] = 0.0f;
  if (const char* value = Lookup(pass, outer, "scroll", kFXParamScroll)) {
    FXReadFloats(value, m_scroll, 3);
    // The key's presence alone turns the transform on, even for "0 0 0". SetParameter goes by the
    // value instead and clears the scroll bit for a zero vector.
    m_transformFlags |= kFXTransform | kFXTransformScroll;
  }
  // Called for its side effect: "_name" binds the single component, while a literal value here is
  // dropped. The same goes for the other component keys.
  Lookup(pass, outer, "scroll.x", kFXParamScrollX);
  Lookup(pass, outer, "scroll.y", kFXParamScrollY);
  Lookup(pass, outer, "scroll.z", kFXParamScrollZ);
  m_rotate = 0.0f;
  if (const char* value = Lookup(pass, outer, "rotate", kFXParamRotate)) {
    m_rotate = FXReadFloat(value);
    m_transformFlags |= kFXTransform | kFXTransformRotate;
  }
  m_scale[0] = m_scale[1] = m_scale[2] = 0.0f;
  if (const char* value = Lookup(pass, outer, "scale", kFXParamScale)) {
    FXReadFloats(value, m_scale, 3);
    m_transformFlags |= kFXTransform | kFXTransformScale;
  }
  Lookup(pass, outer, "scale.x", kFXParamScaleX);
  Lookup(pass, outer, "scale.y", kFXParamScaleY);
  Lookup(pass, outer, "scale.z", kFXParamScaleZ);
  const char* glow = Lookup(pass, outer, "Glow", kFXParamNone);
  // 1 means no dimming; BeginPass changes the colours of the glow pass only for values below 1.
  m_glow = glow ? FXReadFloat(glow) : 1.0f;

  uint32_t flags = 0;
  if (const char* value = Lookup(pass, outer, "AlphaTest", kFXParamNone)) {
    flags |= kFlagAlphaTest;
    const float reference = FXReadFloat(value);
    // Clamps to 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. A value that is not a number fails both
    // comparisons and also becomes 0.
    material->alphaReference = reference > 1.0f ? 1.0f : reference > 0.0f ? reference : 0.0f;
  }
  if (const char* blend = Lookup(pass, outer, "Blend", kFXParamNone))
    for (const BlendMode& mode : kBlendModes)
      if (Is(blend, mode.name)) flags |= mode.flags;
  if (Is(Lookup(pass, outer, "ZWriteEnable", kFXParamNone), "false")) flags |= kMaterialNoDepthWrite;
  if (Is(Lookup(pass, outer, "ZEnable", kFXParamNone), "false")) flags |= kMaterialNoDepthTest;
  const char* factorUse = Lookup(pass, outer, "UseTFACTOR", kFXParamNone);
  if (Is(factorUse, "true")) flags |= kFlagTextureFactor;
  if (Is(factorUse, "-1")) flags |= kFlagTextureFactorAlpha;
  // Assigned, not ORed, so a render material shared by name loses the flags of an earlier build.
  // It must stay ahead of ReadTextures and ReadLighting, which add their own bits to it.
  material->flags = flags;

  // Programs are settled before the textures of the slots are loaded, so a technique the driver
  // cannot run is given up early.
  if (!ReadPrograms(pass, outer)) return false;
  if (!ReadTextures(pass, outer, textureFlags)) return false;
  ReadLighting(pass, outer);
  // Instances drawn in one batch would share one age.
  if (Animates()) m_instanceLimit = m_glowInstanceLimit = 1;
  return true;
}

void FXMaterial::ReadColours(const FXDefinition* pass, const FXDefinition* outer) {
  SuperMaterial* material = m_material;
  // The key alone selects this branch. If the file cannot be opened, the material keeps the
  // constant colour of RGBInitial and AlphaInitial and does not read the peak and final keys.
  if (const char* path = Lookup(pass, outer, "Envelope", kFXParamNone)) {
    if (m_envelope) GKEnvelope::Release(m_envelope);
    bool empty = false;
    if (VfsFile* file = VfsOpen(path, "rb", nullptr)) {
      if (GKEnvelope::Create(m_envelope)) {
        m_envelope->Read(file);
        // An envelope without keys is dropped and the material turns plain white. RGBInitial and
        // AlphaInitial are then not looked up, so they are not bound either.
        if (m_envelope->KeyCount() == 0) {
          GKEnvelope::Release(m_envelope);
          empty = true;
        }
      }
      VfsClose(file);
    }
    if (empty) {
      const float white[4] = {1, 1, 1, 1};
      Copy4(material->diffuse, white);
    } else {
      float colour[4] = {1, 1, 1, 1};
      if (const char* rgb = Lookup(pass, outer, "RGBInitial", kFXParamRGBInitial)) {
        colour[0] = colour[1] = colour[2] = 0.0f;
        FXReadFloats(rgb, colour, 3);
      }
      if (const char* alpha = Lookup(pass, outer, "AlphaInitial", kFXParamAlphaInitial)) colour[3] = FXReadFloat(alpha);
      Copy4(material->diffuse, colour);
    }
    // The envelope drives the colour over age from the colour given here.
    Copy4(m_final, material->diffuse);
    // With an end time of 0, every age from 0 on takes m_final as the base colour in EvalEnvelope.
    // SetParameter also sees the end as reached and puts a bound initial colour into m_final,
    // where it is used.
    m_finalTime = 0.0f;
    return;
  }
  if (m_envelope) GKEnvelope::Release(m_envelope);

  // An RGB key read as up to three numbers, the missing ones 0, alpha 1.
  auto readRGB = [&](const char* key, uint32_t id, float out[4]) {
    const char* value = Lookup(pass, outer, key, id);
    if (!value) return false;
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    FXReadFloats(value, out, 3);
    return true;
  };
  const float white[4] = {1, 1, 1, 1};
  // Missing colours follow the one before them. RGBInitial alone gives the same colour three times
  // and no change with age; RGBFinal alone gives white at the start and peak, then a fade to the
  // final colour.
  if (!readRGB("RGBInitial", kFXParamRGBInitial, m_initial)) Copy4(m_initial, white);
  if (!readRGB("RGBPeak", kFXParamRGBPeak, m_peak)) Copy4(m_peak, m_initial);
  if (!readRGB("RGBFinal", kFXParamRGBFinal, m_final)) Copy4(m_final, m_peak);

  // Alpha is read after all the colours, because the RGB reads and copies above overwrite the
  // fourth channel. AlphaInitial 0.5 alone gives 0.5 at all three points.
  const char* alpha = Lookup(pass, outer, "AlphaInitial", kFXParamAlphaInitial);
  m_initial[3] = alpha ? FXReadFloat(alpha) : 1.0f;
  alpha = Lookup(pass, outer, "AlphaPeak", kFXParamAlphaPeak);
  m_peak[3] = alpha ? FXReadFloat(alpha) : m_initial[3];
  alpha = Lookup(pass, outer, "AlphaFinal", kFXParamAlphaFinal);
  m_final[3] = alpha ? FXReadFloat(alpha) : m_peak[3];

  const char* time = Lookup(pass, outer, "PeakTime", kFXParamNone);
  // With the defaults of 0 here and 1 for the end, the whole change runs from the peak to the
  // final colour during the first second.
  m_peakTime = time ? FXReadFloat(time) : 0.0f;
  time = Lookup(pass, outer, "FinalTime", kFXParamNone);
  m_finalTime = time ? FXReadFloat(time) : 1.0f;
  // Only the low two bits count, and they land in bits 4 and 5: a type of 2 sets 0x20, and 5 is
  // stored as 1.
  if (const char* fade = Lookup(pass, outer, "FadeType", kFXParamNone))
    m_transformFlags |= (static_cast<uint32_t>(FXReadInt(fade)) & 3u) << kFXFadeShift;
}

void FXMaterial::ReadTextureAnimation(const FXDefinition* pass, const FXDefinition* outer, int32_t textureFlags) {
  const char* listName = Lookup(pass, outer, "TextureAnim", kFXParamNone);
  FXInfoList* list = listName && g_fxinfo ? g_fxinfo->FindList(listName) : nullptr;
  // A list without rows animates nothing.
  if (list && list->Count() > 0) {
    // The animation owns slot 0.
    LetGoTexture(m_material->textures[kTextureBase]);
    // Cleared because ShowFrame lets go of whatever the slot holds; the old pointer would
    // otherwise be released twice.
    m_material->textures[kTextureBase] = nullptr;
    for (int row = 0; row < list->Count(); ++row) {
      const char* name = list->GetRow(row)->Word(0);
      // Rows without a name or texture still take a place, so the row number stays the frame
      // number and the timing holds. Unlike in ReadTextures, a missing texture does not fail the
      // pass.
      m_frames.push_back(name ? AcquireTexture(name, textureFlags | kColourTextureFlag) : nullptr);
    }
  }
  const char* rate = Lookup(pass, outer, "TextureAnimRate", kFXParamNone);
  m_frameRate = rate ? FXReadFloat(rate) : 1.0f;
}

bool FXMaterial::ReadPrograms(const FXDefinition* pass, const FXDefinition* outer) {
  SuperMaterial* material = m_material;
  const char* pixelName = Lookup(pass, outer, "PixelProgram", kFXParamNone);
  const char* vertexName = Lookup(pass, outer, "VertexProgram", kFXParamNone);
  GKEffect* pixel = pixelName ? FindUsableShader(pixelName, kFragmentProgram) : nullptr;
  GKEffect* vertex = vertexName ? FindUsableShader(vertexName, kVertexProgram) : nullptr;
  // Naming no program is fine and leads to the fixed path. Naming one that cannot be used fails
  // the pass, which sends LoadTechniques on to the next technique.
  if ((pixelName && !pixel) || (vertexName && !vertex)) {
    material->fragmentProgram = material->vertexProgram = material->pairProgram = nullptr;
    return false;
  }
  GKEffect* pair = GetShaderPair(vertex, pixel);
  material->fragmentProgram = pixel;
  material->vertexProgram = vertex;
  material->pairProgram = pair;
  GKGLEffect* pairEffect = pair ? pair->m_driverEffect : nullptr;
  // With a usable pair, "VP_" and "PP_" constants both go to the pair's effect, since that is what
  // BeginPass binds. Otherwise each goes to its own program.
  ReadProgramConstants(pass, outer, 0, pairEffect ? pairEffect : vertex ? vertex->m_driverEffect : nullptr,
                       pairEffect ? pairEffect : pixel ? pixel->m_driverEffect : nullptr);

  // The glow pass's programs: the ".0lights" variants, when they exist.
  char altName[512];
  // snprintf returns the full length needed, so a name that would be cut short is skipped instead
  // of looked up. With the 8 characters of the suffix and the terminator, names of up to 503
  // characters fit.
  if (pixelName && std::snprintf(altName, sizeof altName, "%s.0lights", pixelName) < static_cast<int>(sizeof altName))
    m_altPixel = FindUsableShader(altName, kFragmentProgram);
  if (vertexName && std::snprintf(altName, sizeof altName, "%s.0lights", vertexName) < static_cast<int>(sizeof altName))
    m_altVertex = FindUsableShader(altName, kVertexProgram);
  GKGLEffect* altVertexEffect = m_altVertex ? m_altVertex->m_driverEffect : nullptr;
  GKGLEffect* altPixelEffect = m_altPixel ? m_altPixel->m_driverEffect : nullptr;
  if (m_altPixel && m_altVertex) m_altPair = GetShaderPair(m_altVertex, m_altPixel);
  if (m_altPair && m_altPair->m_driverEffect) {
    // The limit follows the programs that will draw: the pair's when it is usable, else the vertex
    // variant's. With neither it keeps its value, 1 in a new pass.
    m_glowInstanceLimit = m_altPair->m_instanceLimit;
    altVertexEffect = altPixelEffect = m_altPair->m_driverEffect;
  } else if (m_altVertex) {
    m_glowInstanceLimit = m_altVertex->m_instanceLimit;
  }
  // The same keys are read a second time, because a parameter handle belongs to one effect and the
  // variants have their own.
  ReadProgramConstants(pass, outer, 1, altVertexEffect, altPixelEffect);

  if (pair)
    m_instanceLimit = pair->m_instanceLimit;
  else if (vertex)
    m_instanceLimit = vertex->m_instanceLimit;
  return true;
}

void FXMaterial::ReadProgramConstants(const FXDefinition* pass, const FXDefinition* outer, int set,
                                      GKGLEffect* vertex, GKGLEffect* pixel) {
  // Set 1 is selected only during this method, so its bindings are program constants alone. Bound
  // colours, scroll and the like are all in set 0.
  m_readingSet = set;
  for (const auto& [key, text] : pass->Parameters()) {
    GKGLEffect* effect = nullptr;
    uint32_t id = kFXParamNone;
    if (key.compare(0, 3, "VP_") == 0) {
      effect = vertex;
      id = kFXParamVertexConstant;
    } else if (key.compare(0, 3, "PP_") == 0) {
      effect = pixel;
      id = kFXParamPixelConstant;
    }
    GKGLEffectHandle handle;
    // Skips the three-letter prefix, so "PP_tint" asks the effect for "tint". A key without a
    // program or parameter to receive it is passed over before Lookup, so it leaves no binding
    // behind.
    if (!effect || !effect->GetParameterByName(key.c_str() + 3, &handle)) continue;
    const char* value = Lookup(pass, outer, key.c_str(), id, effect, handle);
    if (!value) continue;
    // Components the text does not give stay 1: "0.5" yields 0.5, 1, 1, 1.
    FXProgramConstant constant{effect, id, handle, {1, 1, 1, 1}};
    FXReadFloats(value, constant.value, 4);
    m_constants[set].push_back(constant);
  }
  // Back to set 0 for the textures and lighting keys, which are read after the programs.
  m_readingSet = 0;
}

bool FXMaterial::ReadTextures(const FXDefinition* pass, const FXDefinition* outer, int32_t textureFlags) {
  SuperMaterial* material = m_material;
  for (const TextureKey& t : kTextureKeys) {
    // With an animation the frames fill slot 0.
    if (t.slot == kTextureBase && !m_frames.empty()) continue;
    const char* name = Lookup(pass, outer, t.key, kFXParamNone);
    // A missing or bound key leaves the slot as it is, which for a shared render material may be a
    // texture from before.
    if (!name) continue;
    const int32_t flags = t.load == TextureLoad::kColour   ? textureFlags | kColourTextureFlag
                          : t.load == TextureLoad::kNormal ? kNormalMapFlags
                                                           : textureFlags;
    SuperTexture* texture = AcquireTexture(name, flags);
    // One texture that cannot be had fails the pass and so its whole technique. Textures already
    // placed stay in the slots of the render material.
    if (!texture) return false;
    // The old texture goes only after the new one is held, so loading the same texture again does
    // not drop it in between.
    LetGoTexture(material->textures[t.slot]);
    material->textures[t.slot] = texture;
    if (Is(name, kBackgroundCopyName)) material->flags |= kFlagBackgroundCopy;
  }
  return true;
}

void FXMaterial::ReadLighting(const FXDefinition* pass, const FXDefinition* outer) {
  SuperMaterial* material = m_material;
  if (const char* value = Lookup(pass, outer, "Illum", kFXParamIllum)) material->selfIllumination = FXReadFloat(value);
  if (const char* value = LookupWithOuter(pass, outer, "SpecularPower"))
    material->specularExponent = FXReadFloat(value);
  if (const char* value = LookupWithOuter(pass, outer, "SpecularColor")) {
    float colour[4] = {1, 1, 1, 1};
    FXReadFloats(value, colour, 4);
    // A fourth number in the text is ignored: specular alpha is always 1, while the ambient colour
    // below keeps the alpha it is given.
    colour[3] = 1.0f;
    CopyColorToLinear(colour, material->specular);
  }
  if (const char* value = Lookup(pass, outer, "Ambient", kFXParamNone)) {
    float colour[4] = {1, 1, 1, 1};
    FXReadFloats(value, colour, 4);
    CopyColorToLinear(colour, material->ambient);
    material->flags |= kFlagAmbient;
  }
  if (const char* value = Lookup(pass, outer, "Factor", kFXParamFactor)) {
    float factor[4] = {1, 1, 1, 1};
    FXReadFloats(value, factor, 4);
    // Copied as written, without the conversion to linear that the specular and ambient colours
    // get.
    Copy4(material->extra, factor);
  }
}

bool FXMaterial::Animates() const {
  if ((m_transformFlags & (kFXTransform | kFXTransformScroll | kFXTransformRotate | kFXTransformScale)) != 0) return true;
  if (FadeType() != 0 || !m_frames.empty() || m_envelope) return true;
  // Two comparisons are enough: if start equals peak and peak equals end, the colour is constant
  // whatever the times are.
  return Differ(m_initial, m_peak) || Differ(m_peak, m_final);
}
