#pragma once
// The driver plug-ins: loading the libraries of the drivers folder, admitting
// the drivers they describe, and choosing one graphics and one sound driver.
//
// A plug-in is a shared object "<name>.so" in the folder; the folder is read
// in the order of the file names, so a run chooses the same drivers whatever
// order the file system lists them in. A plug-in exports GetDrivers, which
// answers a null-terminated array of DriverDescriptor records that stay the
// plug-in's while it is loaded.
//
// The render supervisor owns one loader: it loads the folder and chooses the
// drivers at start, destroys the chosen drivers through their descriptors
// before the loader goes, and the loader then unloads every library.
#include <cstdint>
#include <string>
#include <vector>

#include "include/driverdescriptor.h"
#include "platform/module.h"

class GKSoundDriver;

// The program's drivers folder: "drivers64" beside the running executable.
std::string DriverDirectory();

// The host services handed to every admitted driver: one record for the
// whole run, filled with the process-wide services before each Init.
DriverHostFuncs* TheDriverHostFuncs();

// The fault filter around the creation of a graphics driver, by exception
// code: the integer overflow (0xC0000095) and the floating-point underflow
// (0xC0000093) and overflow (0xC0000091) are let through
// (kDriverFaultContinueSearch); any other fault counts as a failed creation
// (kDriverFaultHandle). A C++ exception that escapes a plug-in has the code
// kCppExceptionCode. Hardware faults (signals) are not caught at all.
constexpr int32_t kDriverFaultContinueSearch = 0;
constexpr int32_t kDriverFaultHandle = 1;
constexpr uint32_t kCppExceptionCode = 0xE06D7363;
int32_t DriverCreateFilter(uint32_t exceptionCode);

// Whether the driver's last attempt to make its device failed for want of
// memory (what it answers to kQueryDeviceFailure).
bool DriverOutOfMemory(GKGL* driver);

class DriverLoader {
 public:
  DriverLoader() = default;
  // Unloads every library the loader holds.
  ~DriverLoader();
  DriverLoader(const DriverLoader&) = delete;
  DriverLoader& operator=(const DriverLoader&) = delete;

  // The window handed to a driver's Create.
  void SetWindow(GKWindowHandle window) { m_window = window; }

  // Loads every "*.so" of the folder, in name order. A file whose path holds
  // "gkvc" is skipped; one whose path holds "rastermill" is loaded only when
  // "d3d11.dll" can be loaded.
  void LoadDriverDirectory(const char* directory);
  // Loads one library (every step but the "gkvc" test); answers the number
  // of drivers admitted.
  int32_t LoadDriverLibrary(const char* path);
  // Admits the descriptors of one library whose major version fits their
  // type, calling Init on each; answers how many were admitted.
  int32_t RegisterDrivers(DriverDescriptor** drivers, plat::ModuleHandle module);

  // Creates the named graphics driver, else the one of highest priority,
  // until one is valid; a descriptor that fails is never tried again. Null
  // when none is left. Empty and null names name no driver.
  GKGL* SelectGraphicsDriver(const char* name);
  // The same for sound.
  GKSoundDriver* SelectSoundDriver(const char* name);

  const std::vector<DriverDescriptor*>& Descriptors() const { return m_descriptors; }
  const std::vector<plat::ModuleHandle>& Modules() const { return m_modules; }
  // The descriptors of the last choice; null when it found nothing.
  DriverDescriptor* GraphicsDescriptor() const { return m_graphics; }
  DriverDescriptor* SoundDescriptor() const { return m_sound; }
  // Whether a graphics driver that SelectGraphicsDriver tried and dropped
  // could not make its device for want of memory.
  bool GraphicsOutOfMemory() const { return m_graphicsOutOfMemory; }

 private:
  // Steps 2.2 to 2.6 of loading a library, after the "gkvc" test.
  int32_t LoadLibraryFile(const char* path);
  DriverDescriptor* FindCandidate(int32_t type, const char* name, bool priorityFloor) const;
  void Remove(DriverDescriptor* descriptor);

  GKWindowHandle m_window = 0;
  std::vector<DriverDescriptor*> m_descriptors;  // admitted, in admission order
  std::vector<plat::ModuleHandle> m_modules;     // libraries that gave drivers
  // Libraries without GetDrivers: loaded for the run, contributing nothing.
  std::vector<plat::ModuleHandle> m_kept;
  DriverDescriptor* m_graphics = nullptr;
  DriverDescriptor* m_sound = nullptr;
  bool m_graphicsOutOfMemory = false;
};
