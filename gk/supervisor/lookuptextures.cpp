/*
 * Builds each image in plain memory, has the supervisor turn it into a driver texture and
 * remembers the record it gets back in g_lookup. A getter returns the remembered record while that
 * has a handle; once the handle is gone it builds the image again and passes the same record back
 * to be refilled. InitLookupTextures has to run before a ramp can be had, while the cube map needs
 * only a supervisor with a current GKGL. ForgetLookupTextures must run when the supervisor deletes
 * its records, or the getters would read deleted ones.
 */
#include "gk/supervisor/lookuptextures.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

namespace {

using RampMap = std::map<int32_t, SuperTexture*>;

struct LookupTextures {
  std::unique_ptr<RampMap> ramps1D;
  std::unique_ptr<RampMap> ramps2D;
  SuperTexture* cube = nullptr;
  // The supervisor and its ReloadAll count at which a driver refused the
  // cube map: it is not asked again before the next reload.
  const Supervisor* refusedBy = nullptr;
  int32_t refusedAt = -1;
};
LookupTextures g_lookup;

// 256 texels have 255 gaps between them, so a face runs from 1 to 1 - 255 x 2/255 = -1 and has
// texels on both edges.
constexpr float kStep = 2.0f / 255.0f;
constexpr size_t kFaceBytes = size_t{kLookupSide} * kLookupSide * 4;

// -1 gives 0, 0 gives 127 and 1 gives 254. The input must lie in -1..1, as the parts of a unit
// vector do, to fit the byte.
uint8_t ToByte(float v) { return static_cast<uint8_t>(static_cast<int>(v * 127.0f + 127.0f)); }

// p x 255 truncated, p = (i/256)^exponent; black below an exponent of 1.
uint8_t RampValue(int32_t i, float exponent) {
  if (exponent < 1.0f) return 0;
  // Dividing by 256 keeps p below 1: i = 255 with exponent 1 gives 254, and i = 128 with exponent
  // 2 gives p = 0.25, stored as 63.
  const float p = std::pow(static_cast<float>(i) / 256.0f, exponent);
  return static_cast<uint8_t>(static_cast<int>(p * 255.0f));
}

// The byte count is passed separately because the cube image holds six faces behind the width and
// height of one. A failed allocation leaves ptr null with the other fields set, so the builders
// test ptr before they write.
void InitImage(GImage& image, int32_t width, int32_t height, int32_t bits, int32_t format, size_t bytes) {
  image.Free();
  image.ptr = std::calloc(bytes, 1);
  image.bitsPerPixel = bits;
  image.shift = 2;
  image.width = width;
  image.height = height;
  image.format = format;
}

SuperTexture* SpecularTexture(RampMap* ramps, int32_t exponent, GKGL* gl, void (*build)(GImage&, float)) {
  if (!ramps || !g_supervisor) return nullptr;
  auto found = ramps->find(exponent);
  if (found != ramps->end() && found->second->handle) return found->second;
  GImage image;
  build(image, static_cast<float>(exponent));
  if (!image.ptr) return nullptr;
  // The map entry is kept and its record refilled, so no second record is made for the exponent.
  if (found != ramps->end()) return g_supervisor->RecreateTextureFromImage(&image, found->second, gl);
  SuperTexture* texture = g_supervisor->CreateTextureFromImage(&image, kSpecularRampFlags, nullptr, gl);
  // Only a texture that was made is entered, so found->second is never null and a failed exponent
  // is tried again on the next call.
  if (texture) ramps->emplace(exponent, texture);
  return texture;
}

}  // namespace

void FillNormalizationFace(uint8_t* texels, Float3 start, Float3 texelStep, Float3 rowStep) {
  for (int32_t row = 0; row < kLookupSide; ++row) {
    const float r = static_cast<float>(row);
    // Worked out from start for each row, so rounding from the repeated additions builds up only
    // within one row.
    Float3 d{start.x + r * rowStep.x, start.y + r * rowStep.y, start.z + r * rowStep.z};
    for (int32_t column = 0; column < kLookupSide; ++column) {
      // A copy is normalised: d must stay on the flat face for the next step to land on the next
      // texel.
      Float3 n = d;
      NormalizeVector3(n);
      texels[0] = ToByte(n.z);
      texels[1] = ToByte(n.y);
      texels[2] = ToByte(n.x);
      texels[3] = 255;
      texels += 4;
      d.x += texelStep.x;
      d.y += texelStep.y;
      d.z += texelStep.z;
    }
  }
}

void BuildNormalizationCubeImage(GImage& image) {
  InitImage(image, kLookupSide, kLookupSide, 24, GIMAGE_888, kFaceBytes * 6);
  if (!image.ptr) return;
  struct Face {
    Float3 start, texelStep, rowStep;
  };
  const float s = kStep;
  // The order is +x, -x, +y, -y, +z, -z. Each face holds one coordinate at 1 or -1 and steps the
  // other two: the first keeps x = 1 while z falls along a row and y falls from row to row.
  const Face faces[6] = {
      {{1, 1, 1}, {0, 0, -s}, {0, -s, 0}},  {{-1, 1, -1}, {0, 0, s}, {0, -s, 0}}, {{-1, 1, -1}, {s, 0, 0}, {0, 0, s}},
      {{-1, -1, 1}, {s, 0, 0}, {0, 0, -s}}, {{-1, 1, 1}, {s, 0, 0}, {0, -s, 0}},  {{1, 1, -1}, {-s, 0, 0}, {0, -s, 0}},
  };
  auto* texels = static_cast<uint8_t*>(image.ptr);
  for (int f = 0; f < 6; ++f)
    FillNormalizationFace(texels + kFaceBytes * f, faces[f].start, faces[f].texelStep, faces[f].rowStep);
}

void BuildSpecularRamp1D(GImage& image, float exponent) {
  InitImage(image, kLookupSide, 1, 32, GIMAGE_8888, size_t{kLookupSide} * 4);
  if (!image.ptr) return;
  auto* texels = static_cast<uint8_t*>(image.ptr);
  for (int32_t i = 0; i < kLookupSide; ++i) {
    const uint8_t v = RampValue(i, exponent);
    for (int c = 0; c < 4; ++c) texels[i * 4 + c] = v;
  }
}

void BuildSpecularRamp2D(GImage& image, float exponent) {
  InitImage(image, kLookupSide, kLookupSide, 32, GIMAGE_8888, kFaceBytes);
  if (!image.ptr) return;
  auto* texels = static_cast<uint8_t*>(image.ptr);
  for (int32_t r = 0; r < kLookupSide; ++r) {
    const uint8_t alpha = RampValue(r, exponent);
    for (int32_t c = 0; c < kLookupSide; ++c) {
      uint8_t* t = texels + (static_cast<size_t>(r) * kLookupSide + c) * 4;
      // Grey depends on the column alone and alpha on the row alone: with exponent 2, row 128,
      // column 128 holds grey 127 and alpha 63.
      const auto grey = static_cast<uint8_t>(static_cast<int>(static_cast<float>(c) / 256.0f * 255.0f));
      t[0] = t[1] = t[2] = grey;
      t[3] = alpha;
    }
  }
}

void InitLookupTextures() {
  if (!g_lookup.ramps1D) g_lookup.ramps1D = std::make_unique<RampMap>();
  if (!g_lookup.ramps2D) g_lookup.ramps2D = std::make_unique<RampMap>();
}

void FreeLookupTextures() {
  g_lookup.ramps1D.reset();
  g_lookup.ramps2D.reset();
}

void ForgetLookupTextures() {
  if (g_lookup.ramps1D) g_lookup.ramps1D->clear();
  if (g_lookup.ramps2D) g_lookup.ramps2D->clear();
  g_lookup.cube = nullptr;
  // The refusal goes too: a later supervisor could have the same address and count, and would then
  // never be asked.
  g_lookup.refusedBy = nullptr;
  g_lookup.refusedAt = -1;
}

SuperTexture* GetNormalizationCubeMap() {
  if (g_lookup.cube && g_lookup.cube->handle) return g_lookup.cube;
  Supervisor* supervisor = g_supervisor;
  if (!supervisor || !supervisor->CurrentGKGL()) return g_lookup.cube;
  if (g_lookup.refusedBy == supervisor && g_lookup.refusedAt == supervisor->ReloadAllCount()) return g_lookup.cube;
  GImage image;
  BuildNormalizationCubeImage(image);
  // Running out of memory is not noted as a refusal, so the next call tries again.
  if (!image.ptr) return g_lookup.cube;
  if (g_lookup.cube)
    supervisor->RecreateTextureFromImage(&image, g_lookup.cube, supervisor->CurrentGKGL());
  else
    g_lookup.cube = supervisor->CreateTextureFromImage(&image, kNormalizationCubeFlags, nullptr, nullptr);
  if (!g_lookup.cube || !g_lookup.cube->handle) {
    g_lookup.refusedBy = supervisor;
    g_lookup.refusedAt = supervisor->ReloadAllCount();
  }
  return g_lookup.cube;
}

SuperTexture* GetSpecularTexture1D(int32_t exponent, GKGL* gl) {
  return SpecularTexture(g_lookup.ramps1D.get(), exponent, gl, &BuildSpecularRamp1D);
}

SuperTexture* GetSpecularTexture2D(int32_t exponent, GKGL* gl) {
  return SpecularTexture(g_lookup.ramps2D.get(), exponent, gl, &BuildSpecularRamp2D);
}
