#pragma once
// The cockpit model: an optional mesh drawn around the eye in the cockpit
// view, lit by a light of its own. Game thread only.
#include <cstdint>

class GKGL;
class GKMeshObject;
class Object;

// Draw the cockpit model; 0 at start.
inline int32_t g_cockpit_enabled = 0;

// The model that the frame loads by default.
inline constexpr const char* kDefaultCockpitFile = "gaf/stick.cockpit5.dfs";
inline constexpr const char* kDefaultCockpitMesh = "Cockpit01";

// The cockpit model, or null.
GKMeshObject* CockpitModel();
// Loads the mesh object; a new one takes over the old one's position and
// orientation and replaces it. A failed load leaves no model. True when it
// loaded.
bool LoadCockpitModel(const char* file, const char* meshName);
// Frees the model and the cockpit light (the end of the run).
void FreeCockpitModel();
// Once per frame before drawing: loads the default model when there is
// none, puts it at the eye and turns it with the ship or the view.
void PlaceCockpitModel(Object* ship);
// After the scene: draws the model under its own light and ambient colour
// when the driver has no light of its own in slot 0.
void DrawCockpit(GKGL* gl);
// Whether the frame shows the cockpit model.
bool IsCockpitVisible();
// The cockpit model while it is shown, else null (the shadows' cockpit hook).
GKMeshObject* ShownCockpitModel();
