#pragma once
// A pair program: one vertex and one fragment program joined into one
// driver effect (GKGL::CreateExtraEffect). Stand-in until the pair effects
// are built with the fragment-program effects: it keeps its two programs,
// which compiling the pair needs, and looks up no parameters of its own.
#include "include/gkeffect.h"

class GKFullEffect : public GKEffect {
 public:
  GKFullEffect(GKEffect* vertex, GKEffect* fragment) : m_vertex(vertex), m_fragment(fragment) { m_references = 0; }
  void LookupParameters(GKGL* /*gl*/) override {}
  void Release(GKGL* /*gl*/) override {}

  GKEffect* m_vertex;  // not owned: both are registered programs
  GKEffect* m_fragment;
};
