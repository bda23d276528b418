#pragma once
// Screenshots: the graphics driver's current frame written as a PNG file.

// Locks the current driver's frame and writes it to the file; the PNG
// writer's result (1 written), or 0 when there is no driver or no frame.
int TakeScreenshot(const char* fileName);
