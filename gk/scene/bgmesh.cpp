/*
 * Draws a shared mesh as a background body, popping the matrix only when BeginDraw pushed one.
 */
#include "gk/scene/bgmesh.h"

#include "gk/scene/gkmesh.h"
#include "include/gkgl.h"

BGMesh::~BGMesh() {
  if (m_mesh) m_mesh->Release();
}

void BGMesh::Render(GKGL* gl, int pass) {
  if (!m_mesh || !BeginDraw(gl, m_mesh->m_radius)) return;
  m_mesh->Render(gl, pass);
  gl->PopMatrix();
}
