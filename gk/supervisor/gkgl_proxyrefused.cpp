// The proxy's refused slots live in gkgl_proxy.func, whose name and line
// numbers the reports give.
#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyrecord.h"

#include "gk/supervisor/gkgl_proxy.func"
