#pragma once
// Effects that a mesh declares in the descriptions of its sub-objects
// ("Type = 4 ; Effect = name ; ..."), run as children of the mesh object.
//
// Stand-in until the effects are built: no effect can be made yet, so no
// child is added. The effects work replaces this header in place.
class GKMeshObject;

// Adds the declared effects as children of the mesh object; nothing for a
// null object or one without a mesh.
inline void AttachMeshEffects(GKMeshObject* /*meshObject*/) {}
