#pragma once
// Stand-in for the input dispatch to the user interface: the session's
// input callbacks take nothing yet and no look input is read. The input
// dispatch replaces this header and inputdispatch.cpp in place.
#include <cstdint>

// Once per frame with the frame's seconds.
void UpdateLookInput(float seconds);

// The callbacks the session gives the render supervisor (the session is
// their user pointer): characters, keys, pointer motion and mouse buttons,
// and the sky box's restore after a device reset and after the driver
// reloaded its resources.
void SessionCharCallback(int32_t code, void* user);
void SessionKeyCallback(int32_t key, int32_t pressed, int32_t modifiers, void* user);
void SessionMotionCallback(float x, float y, float dx, float dy, int32_t flags, void* user);
void SessionMouseCallback(int32_t flags, float x, float y, float wheel, float fourth, int32_t modifiers, void* user);
void SessionDeviceResetCallback(void* user);
void SessionResourcesReloadedCallback(void* user);
