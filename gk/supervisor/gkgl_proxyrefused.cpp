// The proxy's refused slots live in gkgl_proxy.func, whose name and line
// numbers the reports give.
#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyrecord.h"

// The slot bodies, after everything they use.
// clang-format off
#include "gk/supervisor/gkgl_proxy.func"
// clang-format on
