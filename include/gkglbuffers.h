#pragma once
// The driver objects besides GKGL itself: vertex, index and constant buffers
// and compiled shader effects. A driver implements them; the recording proxy
// hands out objects of its own that stand for them. The slot order is part of
// the plug-in interface. Objects are made and freed only through their GKGL.
#include <cstdint>

class GKGL;
struct GKGLTexture;
struct Matrix4;

class GKGLVB {
 public:
  virtual ~GKGLVB() = default;
  // The vertex format code given to GKGL::CreateVB.
  virtual int32_t GetCount() = 0;
  virtual int32_t Reserved2() { return 0; }
  virtual int32_t Reserved3() { return 0; }
  // Writes a pointer through which the caller may write size bytes at the
  // byte offset; 1 on success, 0 when the buffer cannot be mapped or the
  // range does not fit.
  virtual int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t Reserved6() { return 0; }
};

class GKGLIB {
 public:
  virtual ~GKGLIB() = default;
  virtual int32_t Reserved1() { return 0; }
  virtual int32_t Reserved2() { return 0; }
  // As GKGLVB::Lock; a size of 0 means the whole buffer.
  virtual int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t Reserved5() { return 0; }
};

class GKGLCB {
 public:
  virtual ~GKGLCB() = default;
  virtual int32_t Reserved1() { return 0; }
  virtual int32_t Reserved2() { return 0; }
  // As GKGLVB::Lock; a size of 0 means the whole buffer.
  virtual int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t Reserved5() { return 0; }
};

// A parameter of an effect. A Direct3D driver uses the first index; drivers
// of other kinds keep a second one for their fog variant. Below 0: none.
struct GKGLEffectHandle {
  int32_t index = -1;
  int32_t fogIndex = -1;
};

// One compiled shader program with named parameters. The GKGL argument names
// the GKGL the caller draws through: a driver's effect ignores it, a proxy's
// effect records into it.
class GKGLEffect {
 public:
  virtual ~GKGLEffect() = default;
  // Copies size bytes into the parameter's element; 0 when data is null.
  virtual int32_t SetValue(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl,
                           int32_t element) = 0;
  virtual int32_t SetValueArray(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl,
                                int32_t element) = 0;
  // Four, three, two or one floats; 0 when the value pointer is null.
  virtual int32_t SetFloat4(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) = 0;
  virtual int32_t SetFloat3(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) = 0;
  virtual int32_t SetFloat2(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) = 0;
  virtual int32_t SetFloat(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) = 0;
  virtual int32_t SetMatrix(const GKGLEffectHandle* handle, const Matrix4* value, GKGL* gl, int32_t element) = 0;
  // The texture of a sampler parameter; 1.
  virtual int32_t SetTexture(const GKGLEffectHandle* handle, GKGLTexture* texture, int32_t value, GKGL* gl) = 0;
  // A per-effect value: the effect's extra constant buffer.
  virtual int32_t SelectPass(const GKGLEffectHandle* handle, GKGLCB* value, GKGL* gl) = 0;
  // 1 and the handle for a parameter of exactly that name; else 0 and (-1, -1).
  virtual int32_t GetParameterByName(const char* name, GKGLEffectHandle* out) = 0;
  virtual void Reserved11(GKGLEffectHandle* out) = 0;
  // True when the handle names a parameter.
  virtual bool IsValidHandle(const GKGLEffectHandle* handle, GKGL* gl) = 0;
  virtual int32_t Reserved13() { return 0; }
  virtual int32_t Reserved14() { return 0; }
};
