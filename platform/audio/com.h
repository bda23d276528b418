#pragma once
// COM-shaped object creation for the sound interfaces' stand-ins.
//
// Initialisation is counted per thread: the first CoInitializeEx of a
// thread answers S_OK, the next ones S_FALSE (asking for another threading
// model answers RPC_E_CHANGED_MODE and is not counted); each success wants
// one CoUninitialize. CoCreateInstance needs an initialised thread and finds
// the class in a table naming, for each class id, the module of its
// stand-in; the module is loaded through the module loader on first use and
// kept, and its export KesCreateComObject makes the object. At start the
// table holds the audio device enumerator of "mmdevapi.dll"
// (platform/audio/wasapi.h), the voice-graph engine of "xaudio2_7.dll"
// (platform/audio/xaudio2.h) and the DirectSound device of "dsound.dll"
// (platform/audio/dsound.h). Every call is recorded in the call journal,
// where a test can arm a failure.
#include <cstddef>
#include <string>

#include "platform/audio/comtypes.h"

#pragma GCC visibility push(default)

namespace sndapi {

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* memory);

}  // namespace sndapi

#pragma GCC visibility pop

namespace plat {

// What a class's stand-in module exports under kComFactoryExport: makes an
// object of the class and answers the interface asked for (S_OK), or a
// failure code. It lets no exception out.
using ComFactory = sndapi::HRESULT (*)(const sndapi::CLSID* clsid, const sndapi::IID* iid, void** object);
constexpr const char* kComFactoryExport = "KesCreateComObject";

// Names the module (a module-loader name) of a class's stand-in, replacing
// any earlier entry.
void RegisterComClass(const sndapi::CLSID& clsid, const std::string& module);
// False when the class was not in the table.
bool UnregisterComClass(const sndapi::CLSID& clsid);
// Puts the table back as it is at start.
void RestoreComClasses();

// Successful initialisations of the calling thread not yet undone.
unsigned ComInitCount();

}  // namespace plat
