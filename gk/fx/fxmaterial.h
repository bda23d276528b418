#pragma once
// An effect material: the render material of effects and of everything else
// drawn with an "FXMat" definition. It fills a render material of the render
// core (programs, textures, colours, flags) from its definition and adds
// colour and alpha over age, texture animation and transforms, program
// selection through a chain of techniques, and bindings of its values and of
// program constants to named parameters of what is drawn.
//
// Drawing protocol: SetAge (the age of what is drawn), ApplyParameters (its
// named values; program set 1 in the glow pass), then for pass 0, 1, ...
// while BeginPass answers true: draw, EndPass.
//
// Materials are shared: the factory makes one per definition name and hands
// the same object to everyone; only the factory deletes one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/gkglbuffers.h"

class FXDefinition;
class GKEffect;
class GKEnvelope;
class GKGL;
class GKMeshObject;
struct SuperMaterial;
struct SuperTexture;

// What a key of a material can be bound to.
enum FXMaterialParameterId : uint32_t {
  kFXParamNone = 0,
  kFXParamRGBInitial = 1,
  kFXParamRGBPeak = 2,
  kFXParamRGBFinal = 3,
  kFXParamFactor = 4,
  kFXParamIllum = 5,
  kFXParamScroll = 6,
  kFXParamRotate = 7,
  kFXParamScale = 8,
  kFXParamAlphaInitial = 9,
  kFXParamAlphaPeak = 10,
  kFXParamAlphaFinal = 11,
  kFXParamScrollX = 12,
  kFXParamScrollY = 13,
  kFXParamScrollZ = 14,
  kFXParamScaleX = 15,
  kFXParamScaleY = 16,
  kFXParamScaleZ = 17,
  kFXParamPixelConstant = 0x80000000u,
  kFXParamVertexConstant = 0xC0000000u,
};

// Transform flag bits; bits 4 and 5 hold the fade type.
constexpr uint32_t kFXTransform = 0x1;
constexpr uint32_t kFXTransformScroll = 0x2;
constexpr uint32_t kFXTransformRotate = 0x4;
constexpr uint32_t kFXTransformScale = 0x8;
constexpr int kFXFadeShift = 4;

// The scene pass kinds a material draws differently in (GKGL option 25).
constexpr int32_t kFXPassGlow = 1;
constexpr int32_t kFXPassNoPrograms = 3;

// A key bound to a named value of what is drawn: a material value (id 1 to
// 17) or a program constant (with its effect and handle).
struct FXParameterBinding {
  std::string name;
  GKGLEffect* effect = nullptr;
  uint32_t id = kFXParamNone;
  GKGLEffectHandle handle;
};

// A program constant given in the definition ("PP_name", "VP_name").
struct FXProgramConstant {
  GKGLEffect* effect = nullptr;
  uint32_t id = kFXParamNone;
  GKGLEffectHandle handle;
  float value[4] = {1, 1, 1, 1};
};

class FXMaterial {
 public:
  // An empty material; with a definition, named after it and built from it.
  explicit FXMaterial(const FXDefinition* definition = nullptr);
  FXMaterial(const FXMaterial&) = delete;
  FXMaterial& operator=(const FXMaterial&) = delete;
  // Releases the passes, frames and envelope, and its render material.
  virtual ~FXMaterial();
  // Materials are shared: the copy is the material itself.
  virtual FXMaterial* Clone() { return this; }

  // ---- Building.
  // With "Techniques", the first technique whose passes all build; without,
  // the definition read as the single pass.
  void LoadTechniques(const FXDefinition* definition);
  // Reads every key of a pass (with the outer definition of its technique,
  // or null) into this material; false when the pass cannot be used.
  bool ParsePass(const FXDefinition* pass, const FXDefinition* outer);
  // Lets go of the passes and the animation frames (and the bindings and
  // constants, which name the programs of this build).
  void Release();

  // ---- Drawing.
  // Evaluates colour and animation frame for an age in seconds, only when
  // it changed; a material with passes hands it to them.
  void SetAge(float age);
  // The colour at an age; records the age as the last evaluated one.
  void EvalEnvelope(float out[4], float age);
  // The bound values of what is drawn (set 1 when programSet is 1, else 0),
  // then the program constants of that set; then the same for every pass.
  void ApplyParameters(GKMeshObject* source, int32_t programSet, GKGL* gl);
  // One value: a material value by id, or a program constant.
  void SetParameter(uint32_t id, GKGLEffect* effect, const GKGLEffectHandle& handle, const float value[4], GKGL* gl);
  // Sets up pass index; false once the passes are done. With parametersOnly
  // only the programs' parameters are set (for the later instances of a
  // batch).
  bool BeginPass(GKGL* gl, int32_t index, int32_t kind, int32_t parametersOnly);
  // Undoes what the last BeginPass changed.
  void EndPass(GKGL* gl, int32_t kind);

  // ---- State.
  // The definition's name; empty for a pass.
  const char* GetName() const { return m_name ? m_name->c_str() : ""; }
  SuperMaterial* GetSuperMaterial() const { return m_material; }
  // How many instances one draw may carry: the glow programs' value in pass
  // kind 1, the normal programs' otherwise.
  uint32_t InstanceLimit(int32_t kind) const;
  int PassCount() const { return static_cast<int>(m_passes.size()); }
  FXMaterial* Pass(int i) const {
    return i >= 0 && i < PassCount() ? m_passes[static_cast<size_t>(i)].get() : nullptr;
  }
  int FadeType() const { return static_cast<int>((m_transformFlags >> kFXFadeShift) & 3); }
  // True when anything changes with age (colours, frames, transforms).
  bool Animates() const;

  std::optional<std::string> m_name;
  SuperMaterial* m_material = nullptr;  // one reference
  // The ".0lights" programs of the glow pass, one reference each.
  GKEffect* m_altPixel = nullptr;
  GKEffect* m_altVertex = nullptr;
  GKEffect* m_altPair = nullptr;
  GKEnvelope* m_envelope = nullptr;           // one reference
  std::vector<SuperTexture*> m_frames;        // one reference each; entries may be null
  float m_frameRate = 1.0f;                   // frames per second of age
  float m_initial[4] = {1, 1, 1, 1};
  float m_peak[4] = {1, 1, 1, 1};
  float m_final[4] = {1, 1, 1, 1};
  float m_peakTime = 0.0f;
  float m_finalTime = 1.0f;
  float m_age = -1.0f;  // the last evaluated age
  uint32_t m_transformFlags = 0;
  float m_scroll[3] = {0, 0, 0};
  float m_rotate = 0.0f;
  float m_scale[3] = {0, 0, 0};
  float m_glow = 1.0f;
  float m_savedIllumination = 0.0f;
  float m_savedColour[4] = {0, 0, 0, 0};
  std::vector<std::unique_ptr<FXMaterial>> m_passes;
  int32_t m_currentPass = 0;
  std::vector<FXParameterBinding> m_bindings[2];
  std::vector<FXProgramConstant> m_constants[2];
  // The instancing values of program sets 0 and 1.
  int32_t m_instanceLimit = 1;
  int32_t m_glowInstanceLimit = 1;

 private:
  // A key's value by the lookup rule of passes: "/key" reads the outer
  // definition's key, "_name" binds the key (then it counts as missing).
  const char* Lookup(const FXDefinition* pass, const FXDefinition* outer, const char* key, uint32_t id,
                     GKGLEffect* effect = nullptr, const GKGLEffectHandle& handle = {});
  // SpecularPower and SpecularColor: the outer definition's value when the
  // pass has none ("_name" there binds with id 0).
  const char* LookupWithOuter(const FXDefinition* pass, const FXDefinition* outer, const char* key);
  void ReadColours(const FXDefinition* pass, const FXDefinition* outer);
  void ReadTextureAnimation(const FXDefinition* pass, const FXDefinition* outer, int32_t textureFlags);
  bool ReadPrograms(const FXDefinition* pass, const FXDefinition* outer);
  void ReadProgramConstants(const FXDefinition* pass, const FXDefinition* outer, int set, GKGLEffect* vertex,
                            GKGLEffect* pixel);
  bool ReadTextures(const FXDefinition* pass, const FXDefinition* outer, int32_t textureFlags);
  void ReadLighting(const FXDefinition* pass, const FXDefinition* outer);
  // Takes over the first pass's programs, textures and values.
  void AdoptFirstPass();
  // Swaps the render material for the one of that name.
  void UseRenderMaterial(const char* name);
  void ReleaseFrames();
  // Slot 0 of the render material shows the frame, holding a reference.
  void ShowFrame(SuperTexture* frame);
  // The material that was begun last: this one, or down the passes.
  FXMaterial* CurrentPassMaterial();

  int m_readingSet = 0;  // the binding set the lookups add to
};
