#pragma once
// The toolkit's invariant checks: the engine-wide assertion report under the
// toolkit's own source names ("itable", "icreate", ...), after which the
// caller carries on with its documented fallback.
#include "gk/gkassert.h"

// Reports a broken invariant of the named source and evaluates to the truth
// of the expression, so callers can write
//   if (!IUP_CHECK("itable", it && key)) return;
#define IUP_CHECK(source, expr) ((expr) ? true : (GKAssertReport(source, __LINE__, #expr), false))
