#include "client/session/demorecording.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "client/session/builtincommands.h"
#include "client/session/clientengine.h"
#include "gk/gamelog.h"
#include "platform/files.h"
#include "wgafnet/clientif.h"

FILE* g_recording_file = nullptr;

namespace {

// The name the open recording gets when it stops.
std::string& RecordingName() {
  static std::string name;
  return name;
}

std::string PartName(const std::string& name) { return name + ".part"; }

void Put32(FILE* file, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  std::fwrite(b, 1, sizeof(b), file);
}

WGAFClientInst* NetworkClient() {
  if (!g_client_engine) return nullptr;
  return dynamic_cast<WGAFClientInst*>(g_client_engine->m_network.get());
}

}  // namespace

bool StartRecording(const char* name) {
  if (!name || !*name) return false;
  StopRecording();
  const std::string target = name;
  FILE* file = plat::OpenFileToWrite(PartName(target), plat::WriteMode::kReplace);
  if (!file) return false;
  g_recording_file = file;
  RecordingName() = target;
  Put32(file, static_cast<uint32_t>(g_game_clock ? g_game_clock->Now() : 0));
  Put32(file, static_cast<uint32_t>(g_current_sector_id));
  if (g_object_engine) g_object_engine->DumpScene(file);
  std::fflush(file);
  if (WGAFClientInst* network = NetworkClient()) network->m_recording = file;
  return true;
}

void StopRecording() {
  if (!g_recording_file) return;
  if (WGAFClientInst* network = NetworkClient()) {
    if (network->m_recording == g_recording_file) network->m_recording = nullptr;
  }
  // A record that could not be written (a full disk) leaves the stream's
  // error set, and its lost bytes make the rest unreadable: such a file never
  // takes the name, where an earlier recording may stand whole.
  FILE* file = std::exchange(g_recording_file, nullptr);
  bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  written = std::fclose(file) == 0 && written;
  const std::string name = std::exchange(RecordingName(), std::string());
  if (!written) {
    plat::DeleteFile(PartName(name));
    LogPrintf(g_game_log, "Recording %s could not be written to the end; it was not changed.\n", LogName(name).c_str());
    return;
  }
  if (std::rename(PartName(name).c_str(), name.c_str()) != 0) {
    LogPrintf(g_game_log, "Recording %s could not be renamed from %s\n", name.c_str(), PartName(name).c_str());
  }
}
