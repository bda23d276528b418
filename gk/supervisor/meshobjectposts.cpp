// A mesh object is never on the scene, foreground or overlay list: its parts
// are drawn from the render buckets, so every list but the background and
// fog volume lists sends it to the mesh object list.
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"

void PostMeshObjectLists(GKMeshObject* mesh, int32_t list) {
  if (!g_supervisor) return;
  if (list == 3) {
    mesh->m_postlist = g_supervisor->AddToPostList(list, mesh, &mesh->m_postnode);
    return;
  }
  mesh->m_handle = list == 5 ? g_supervisor->AddFogVolume(mesh) : g_supervisor->AddMeshObject(mesh);
  mesh->m_handlevalid = 1;
}

void UnpostMeshObjectLists(GKMeshObject* mesh, int32_t list) {
  if (list == 3) {
    if (!mesh->m_postlist) return;
    mesh->m_postlist = nullptr;
    if (g_supervisor) g_supervisor->RemoveBackgroundNode(mesh->m_postnode);
    return;
  }
  if (!g_supervisor) return;
  // Every node goes back, whatever mesh is current: a node left behind
  // would point at a deleted object.
  for (RenderNodeList::iterator node : mesh->m_prims) g_supervisor->RemoveRenderNode(node);
  mesh->m_prims.clear();
  if (!mesh->m_handlevalid) return;
  mesh->m_handlevalid = 0;
  if (list == 5)
    g_supervisor->RemoveFogVolume(mesh->m_handle);
  else
    g_supervisor->RemoveMeshObject(mesh->m_handle);
}
