#pragma once
// What the plug-in has of its host: the record of services the loader hands
// to InitDriver, and the driver's log "rastermill.log" and configuration
// section "rastermill" of "config.ini" reached through it.
#include <cstdint>

#include "include/driverdescriptor.h"
#include "include/gkinifuncs.h"
#include "include/gklogfuncs.h"

namespace rastermill {

constexpr const char* kLogName = "rastermill.log";
constexpr const char* kConfigSection = "rastermill";
constexpr const char* kConfigFile = "config.ini";

// The host record; null until InitDriver. The host owns it for the whole run.
DriverHostFuncs* Host();
void SetHost(DriverHostFuncs* host);
// Its services, null when there is no host or no such service.
GKIniFuncsIF* HostIni();
GKLogFuncsIF* HostLog();
GKvfslibFuncsIF* HostVfs();

// One entry of the driver log: with stamp, the local time "[%c] " first as a
// separate write; then the message, cut to 255 characters.
void DriverLog(int stamp, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A failed Direct3D call: a time stamp, then "<file>(<line>) : 0x<code>".
void LogHResult(int32_t result, int line, const char* sourceFile);
// A line written to the driver log as it is, without a time stamp.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The [rastermill] keys of "config.ini"; the default when there is no host.
int ConfigGetInt(const char* key, int defaultValue);
void ConfigWriteInt(const char* key, int value);

}  // namespace rastermill

// The source line of the failing call goes with it.
#define RM_LOG_HRESULT(result, file) ::rastermill::LogHResult((result), __LINE__, (file))
