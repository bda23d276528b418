/*
 * Captures the working directory and hands thread names to the platform layer.
 */
#include "gk/wincore.h"

#include <unistd.h>

#include <cstring>

#include "platform/threads.h"

char g_start_directory[261];

int RecordStartDirectory() {
  // As large as the global, so getcwd itself refuses a longer path.
  char buffer[sizeof g_start_directory];
  if (!getcwd(buffer, sizeof buffer)) {
    g_start_directory[0] = '\0';
    return 0;
  }
  std::memcpy(g_start_directory, buffer, sizeof buffer);
  return 1;
}

void SetThreadName(const char* name) { plat::SetCurrentThreadName(name ? name : ""); }
