#pragma once
// The system report: a description of the machine in the named log
// "sysinfo.log", which the scripts can read back. Written once at start-up.
#include <cstddef>

// The operating system's version and name (at most 255 characters each);
// empty until the report ran.
extern char g_os_version_text[256];
extern char g_os_name_text[256];

// Replaces "sysinfo.log" with the report: the operating-system version, the
// processor, the system and memory lines, then the management-query part
// when a management service can be reached.
void WriteSystemReport();

// The operating-system version line, "Windows %u.%02u.%u (platform %u) %s\n"
// (the format scripts and logs have always read), into out.
void FormatOSVersionLine(char* out, size_t size);

// The processor's 48-character brand text in a cleared 64-byte buffer.
void GetProcessorBrandString(char out[64]);

// The management service. There is none on this system: 1, failed, after
// the failure line on standard output.
int ConnectWmi();
// The driver version of the video controller called name, into out (256
// bytes, may be null). Without a management service no controller is known
// and out is left as it was.
void QueryVideoControllers(const char* name, char* out);
