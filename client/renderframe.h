#pragma once
// Stand-in for the frame renderer: it begins the scene on the current
// graphics driver, clears it, ends it and hands the frame over, drawing
// nothing else yet. Frame rendering replaces this header and renderframe.cpp
// in place.

// Draws one frame; the result of the dialog drawing (1 here).
int RenderFrame();
