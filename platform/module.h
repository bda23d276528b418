#pragma once
// Loadable modules: the one loader of the program and its plug-ins.
//
// A name is first looked up, case-insensitively, among the built-in
// modules: the system libraries the game loads by name ("d3d11.dll",
// "dxgi.dll", ...) are stood in for by a shared object of the project or by
// a table of symbols registered here. At start "d3d11.dll" and "dxgi.dll"
// both map to "libkd3d11.so", "avrt.dll" to "libkavrt.so",
// "mmdevapi.dll" to "libkmmdevapi.so", "xaudio2_7.dll" to
// "libkxaudio2.so", "waveout.dll" to "libkwaveout.so" and "dsound.dll" to
// "libkdsound.so", in the folder of libkplatform.so, and
// "xinput1_4.dll" and "winmm.dll" are tables of the joystick functions
// (platform/joystick.h). A bare name ending in ".dll" that is not built in
// is not found: no file of that name is looked for.
//
// A built-in module backed by a shared object that cannot be opened counts
// as not found. A shared object may also refuse at load time: when it
// exports `extern "C" int KesModuleUsable(void)` the loader calls it after
// opening, and an answer of 0 closes it again and counts the module as not
// found (the Direct3D layer answers 0 when no usable EGL device exists).
//
// Any other name is a shared object opened with dlopen(RTLD_NOW |
// RTLD_LOCAL) (a name without '/' is searched as dlopen searches).
//
// Loading a module that is loaded already gives the same handle and counts
// one more reference; FreeModule drops one.
#include <string>
#include <vector>

namespace plat {

struct ModuleRecord;
using ModuleHandle = ModuleRecord*;  // null: not loaded

// Loads a module by name; null when it is not found (LastModuleError says
// why).
ModuleHandle LoadModule(const std::string& name);
// The address of an exported symbol, null when there is none.
void* FindModuleSymbol(ModuleHandle module, const char* symbol);
// Drops one reference; the shared object is closed with the last one.
// False for a handle that is not loaded.
bool FreeModule(ModuleHandle module);
// The reason the calling thread's last LoadModule failed.
std::string LastModuleError();

// One symbol of a built-in module made of a table.
struct ModuleSymbol {
  std::string name;
  void* address = nullptr;
};

// Registers (or replaces) a built-in module backed by a shared object. A
// file name without '/' is taken from the folder of libkplatform.so.
void RegisterBuiltinModule(const std::string& name, const std::string& sharedObject);
// Registers (or replaces) a built-in module made of a symbol table.
void RegisterBuiltinModule(const std::string& name, std::vector<ModuleSymbol> symbols);
// Forgets a built-in module, so loading its name fails (handles already
// given out stay valid). False when there was none.
bool UnregisterBuiltinModule(const std::string& name);
// Puts the built-in modules back as they are at start.
void RestoreBuiltinModules();

// The folder of the running executable (not the working directory), and the
// folder of libkplatform.so; no trailing '/'.
std::string ProgramDirectory();
std::string PlatformLibraryDirectory();

}  // namespace plat
