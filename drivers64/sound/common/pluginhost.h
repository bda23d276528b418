#pragma once
// What a sound plug-in keeps of its host: the record of services the loader
// hands to the descriptor's Init, kept for the rest of the process, and the
// "config.ini" settings read through it. Every plug-in links its own copy.
#include <cstdint>

#include "include/driverdescriptor.h"

class GKIniFuncsIF;
class GKLogFuncsIF;

namespace soundplugin {

// The descriptor's Init: keeps the record (the host owns it); the kind is
// not used. Safe to call again with the same record.
void InitDriverHost(DriverHostFuncs* host, int32_t kind);
// The record; null before Init.
DriverHostFuncs* Host();
// The record's services, null when there is no record or no such service.
GKIniFuncsIF* HostIni();
GKLogFuncsIF* HostLog();

// GetInt(section, key, default, "config.ini") through the host; the default
// without one.
int ConfigGetInt(const char* section, const char* key, int defaultValue);

}  // namespace soundplugin
