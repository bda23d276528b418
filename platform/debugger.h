#pragma once
// Debugger detection and a break that only stops a process under a debugger.

namespace plat {

bool IsDebuggerAttached();
// Traps into the debugger when one is attached; otherwise does nothing.
void DebugBreakIfAttached();

}  // namespace plat

namespace plat {

// Text for an attached debugger's output window: written to standard error
// while a debugger is attached, dropped otherwise.
void DebugOutput(const char* text);

}  // namespace plat
