#pragma once
// The station camera: placed by the scripts around a station or another
// object for the station menus; camera mode 7 keeps it riding with that
// object (the camera anchor). Game thread only.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"

class Object;

// The station camera's orientation (rows right, up, forward).
inline Matrix3 g_station_frame = Matrix3::Identity();
// Its eye and the point it looks at: in the anchor's own frame while there
// is a camera anchor, else in world space.
inline Float3 g_station_eye;
inline Float3 g_station_target;

// Makes next (may be null) the camera anchor, with a reference of its own.
// The old anchor's model is shown first when asked; it is deleted only when
// that was its last reference and it has left the world.
void ReplaceCameraAnchor(Object* next, bool showOld);

// Places the station camera about position. owner and serial name the
// anchor object (none when no object has that key); overhead chooses the
// view from above a small station. A direction sets the view direction and
// distance (its length); fixed with a direction puts the eye at position
// with the identity orientation.
void SetupStationCamera(const Float3& position, uint16_t owner, uint16_t serial, bool overhead, const Float3* direction,
                        bool fixed);
// Camera mode 7's per-frame update.
void UpdateStationCamera();
