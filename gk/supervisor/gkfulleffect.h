#pragma once
// A pair program: one vertex and one fragment program joined into one
// driver effect (GKGL::CreateExtraEffect). Its two halves bind their
// parameters on that one effect, the vertex half first.
#include "gk/supervisor/gkbasevpeffect.h"
#include "gk/supervisor/gkfpeffect.h"
#include "include/gkeffect.h"

class GKFullEffect : public GKEffect {
 public:
  GKFullEffect(GKEffect* vertex, GKEffect* fragment);
  ~GKFullEffect() override;

  void BindParameters(GKGL* gl, SuperMaterial* material, int32_t index) override;
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;

  const GKBaseVPEffect& VertexHalf() const { return m_vertexHalf; }
  const GKFPEffect& FragmentHalf() const { return m_fragmentHalf; }

  GKEffect* m_vertex;  // not owned: both are registered programs
  GKEffect* m_fragment;

 private:
  GKBaseVPEffect m_vertexHalf;
  GKFPEffect m_fragmentHalf;
};

GKEffect* CreateFullEffect(GKEffect* vertex, GKEffect* fragment);
