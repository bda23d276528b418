#pragma once
// Debugger detection and a break that only stops a process under a debugger.

namespace plat {

bool IsDebuggerAttached();
// Traps into the debugger when one is attached; otherwise does nothing.
void DebugBreakIfAttached();

}  // namespace plat
