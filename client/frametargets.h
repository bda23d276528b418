#pragma once
// Stand-in for the offscreen frame targets: the frame draws straight into
// the back buffer for now. Frame rendering replaces this header and
// frametargets.cpp in place.
class GKGL;

// At start-up and after the graphics device is recreated.
void CreateFrameTargets(GKGL* gl);
// Before the graphics driver is changed.
void DestroyFrameTargets(GKGL* gl);
