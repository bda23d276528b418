#pragma once
// A shader program of the render core: one driver effect and what to set on
// it before each draw. The program fields come first and in this order,
// because a graphics driver reads a material's programs (whether each has a
// driver effect) without linking the render core. The render core's program
// classes derive from it.
#include <cstdint>

class GKGL;
class GKGLEffect;
struct MeshPart;
struct SuperMaterial;

class GKEffect {
 public:
  GKEffect() = default;
  GKEffect(const GKEffect&) = delete;
  GKEffect& operator=(const GKEffect&) = delete;

  // 0. Frees the name.
  virtual ~GKEffect() { delete[] m_name; }
  // 1. Sets the program's parameters for a draw of the material; instance
  // index 1 or more sets only the per-instance ones.
  virtual void BindParameters(GKGL* /*gl*/, SuperMaterial* /*material*/, int32_t /*index*/) {}
  // 2. Looks up the parameter handles on the driver effect.
  virtual void LookupParameters(GKGL* gl) = 0;
  // 3. Lets go of the driver effect.
  virtual void Release(GKGL* gl) = 0;
  // 4. Builds a mesh part's vertex and index buffers in the program's layout.
  virtual int32_t BuildVertexBuffer(GKGL* /*gl*/, MeshPart* /*part*/) { return 1; }

  GKGLEffect* DriverEffect() const { return m_driverEffect; }

  GKGLEffect* m_driverEffect = nullptr;  // null while not compiled
  char* m_name = nullptr;                // owned (new[]); for a pair both programs' names joined
  int32_t m_kind = 0;                    // 0 vertex, 1 fragment, 2 pair
  int32_t m_vertexLayout = 0;            // the vertex format code a vertex program expects
  int32_t m_usesLightArrays = 0;
  int32_t m_references = 1;
  int32_t m_instanceLimit = 1;
};
