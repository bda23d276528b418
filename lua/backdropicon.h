#pragma once
// The 2-D loading picture that gkinterface.Draw3DScene shows while the 3-D
// scene is off: made on first use and kept for the run (the session frees it
// at teardown, before the render core goes).
class GKIcon;

inline GKIcon* g_backdrop_icon = nullptr;
