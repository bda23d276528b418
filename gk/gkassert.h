#pragma once
// The engine-wide report of a broken invariant. It prints, flushes standard
// output, traps into a debugger when one is attached, and then the caller
// carries on; only the two allocation functions go on to throw.
#include <functional>
#include <string>

// Prints "\nAssertion failed!\n<file>:<line>\nExpression: <expr>\n".
void GKAssertReport(const char* file, unsigned line, const char* expression);

// Tests install a hook to see every report; returns the previous hook.
using GKAssertHook = std::function<void(const char* file, unsigned line, const char* expression)>;
GKAssertHook SetAssertHook(GKAssertHook hook);

// Reports and evaluates to the truth of the expression, so callers can write
//   if (!GK_ASSERT(p)) return;
#define GK_ASSERT(expr) ((expr) ? true : (GKAssertReport(__FILE__, __LINE__, #expr), false))
