#pragma once
// The lookup textures the fragment programs read, generated in memory: a
// normalisation cube map (each texel the unit direction towards it, packed
// in bytes) and specular-power ramps, one per integer exponent. They are
// unnamed textures of the supervisor, which frees them with its others; a
// device reset takes their driver textures, and each is made again on its
// next use.
#include <cstdint>

#include "gk/gkvector.h"

class GKGL;
struct GImage;
struct SuperTexture;

// Load flags of the cube map and of the ramps.
constexpr int32_t kNormalizationCubeFlags = static_cast<int32_t>(0xe8000014u);
constexpr int32_t kSpecularRampFlags = static_cast<int32_t>(0xe8000090u);
// Texels along a side of a cube face and along a ramp.
constexpr int32_t kLookupSide = 256;

// Creates the two ramp maps (at start-up, with the other engine objects).
void InitLookupTextures();
// Empties and deletes the ramp maps; the textures stay the supervisor's.
void FreeLookupTextures();
// Forgets every lookup texture without freeing it: the supervisor is
// deleting its texture records.
void ForgetLookupTextures();

// The cube map, made on first use (and again after a device reset) on the
// current GKGL; null when it cannot be made. A driver that refuses it is not
// asked again until the supervisor's next ReloadAll.
SuperTexture* GetNormalizationCubeMap();
// The ramp of the exponent, made on first use on the GKGL; null without the
// ramp maps or when the driver refuses it.
SuperTexture* GetSpecularTexture1D(int32_t exponent, GKGL* gl);
SuperTexture* GetSpecularTexture2D(int32_t exponent, GKGL* gl);

// One face of kLookupSide x kLookupSide 4-byte texels: row r starts at
// start + r x rowStep, each texel steps by texelStep; each holds the
// normalised direction as bytes [z, y, x] x 127 + 127 and 255.
void FillNormalizationFace(uint8_t* texels, Float3 start, Float3 texelStep, Float3 rowStep);
// The images (texels allocated with malloc, freed with the image).
void BuildNormalizationCubeImage(GImage& image);
void BuildSpecularRamp1D(GImage& image, float exponent);
void BuildSpecularRamp2D(GImage& image, float exponent);
