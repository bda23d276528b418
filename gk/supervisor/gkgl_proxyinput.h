#pragma once
// Window input on its way from the window thread (the real driver's
// callbacks) to the game thread (GKGL::ProcessInput on the main proxy).
//
// Stand-in until the proxy's input queues are built: the writers accept and
// drop every event, and the proxy delivers nothing. The input-queue work
// replaces this file and gkgl_proxyinput.cpp in place.
#include <cstdint>

// The real driver's input callbacks while a proxy is bound to it.
void QueueCharEvent(int32_t code, void* user);
void QueueKeyEvent(int32_t key, int32_t pressed, int32_t modifiers, void* user);
void QueueMotionEvent(float x, float y, float third, float fourth, int32_t flags, void* user);
void QueueMouseEvent(int32_t code, float x, float y, float third, float fourth, int32_t modifiers, void* user);
// Empties both queues (every proxy does so when it is made).
void ResetInputQueues();
