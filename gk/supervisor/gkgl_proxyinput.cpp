// Stand-in for the window input queues (see gkgl_proxyinput.h).
#include "gk/supervisor/gkgl_proxyinput.h"

#include "gk/supervisor/gkgl_proxy.h"

void QueueCharEvent(int32_t, void*) {}
void QueueKeyEvent(int32_t, int32_t, int32_t, void*) {}
void QueueMotionEvent(float, float, float, float, int32_t, void*) {}
void QueueMouseEvent(int32_t, float, float, float, float, int32_t, void*) {}
void ResetInputQueues() {}

void GKGL_Proxy::DeliverQueuedKeys() {}
void GKGL_Proxy::DeliverQueuedMouse() {}
