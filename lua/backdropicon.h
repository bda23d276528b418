#pragma once
// Stand-in for the backdrop that the script function Draw3DScene shows while
// 3-D drawing is off: it is never made yet. The gkinterface library replaces
// this header.
class GKIcon;

inline GKIcon* g_backdrop_icon = nullptr;
