// The host record and the driver log.
#include "drivers64/rastermill/hostservices.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace rastermill {
namespace {

DriverHostFuncs* g_host = nullptr;

// The message buffer of the driver log: 255 characters and the terminator.
char g_message[256];

// "[%c] " of the local time; the C locale's form, as the numeric locale is
// always "C".
void Stamp(char (&out)[128]) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  out[0] = '\0';
  if (!localtime_r(&now, &local)) return;
  if (std::strftime(out, sizeof out, "[%c] ", &local) == 0) out[0] = '\0';
}

}  // namespace

DriverHostFuncs* Host() { return g_host; }
void SetHost(DriverHostFuncs* host) { g_host = host; }
GKIniFuncsIF* HostIni() { return g_host ? g_host->ini : nullptr; }
GKLogFuncsIF* HostLog() { return g_host ? g_host->log : nullptr; }
GKvfslibFuncsIF* HostVfs() { return g_host ? g_host->vfs : nullptr; }

void DriverLog(int stamp, const char* format, ...) {
  GKLogFuncsIF* log = HostLog();
  if (!log) return;
  if (stamp) {
    char time[128];
    Stamp(time);
    log->WriteString(kLogName, time);
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_message, sizeof g_message, format, args);
  va_end(args);
  log->WriteString(kLogName, g_message);
}

void LogHResult(int32_t result, int line, const char* sourceFile) {
  GKLogFuncsIF* log = HostLog();
  if (!log) return;
  char time[128];
  Stamp(time);
  log->Printf(kLogName, "%s", time);
  log->Printf(kLogName, "%s(%d) : 0x%08x\n", sourceFile, line, static_cast<unsigned>(result));
}

void LogLine(const char* format, ...) {
  GKLogFuncsIF* log = HostLog();
  if (!log) return;
  // The host's Printf formats a whole line of any length; this one is
  // formatted here first so that it goes through the same call.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log->Printf(kLogName, "%s", line);
}

int ConfigGetInt(const char* key, int defaultValue) {
  GKIniFuncsIF* ini = HostIni();
  return ini ? ini->GetInt(kConfigSection, key, defaultValue, kConfigFile) : defaultValue;
}

void ConfigWriteInt(const char* key, int value) {
  if (GKIniFuncsIF* ini = HostIni()) ini->WriteInt(kConfigSection, key, value, kConfigFile);
}

}  // namespace rastermill
