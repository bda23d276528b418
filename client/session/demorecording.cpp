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

// The open recording's names: as the script asked for it, and on disk, the
// file it is written to and the one it becomes when it stops. The disk names
// are the resolver's (a folder asked for as "demos" may be "Demos"), so the
// rename moves the file that was opened.
struct RecordingNames {
  std::string asked;
  std::string part;
  std::string target;
};

RecordingNames& Recording() {
  static RecordingNames names;
  return names;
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
  RecordingNames names{name, plat::ResolvePathForWrite(PartName(name)), plat::ResolvePathForWrite(name)};
  // A recording would end by taking the name: what could not give way to it
  // (a device, a pipe, a link, a folder) is refused before anything is kept.
  if (!plat::MayReplace(names.target)) return false;
  FILE* file = plat::OpenFileToWrite(names.part, plat::WriteMode::kReplace);
  if (!file) return false;
  g_recording_file = file;
  Recording() = std::move(names);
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
  const RecordingNames names = std::exchange(Recording(), RecordingNames());
  if (!written) {
    plat::DeleteFile(names.part);
    LogPrintf(g_game_log, "Recording %s could not be written to the end; it was not changed.\n",
              LogName(names.asked).c_str());
    return;
  }
  if (!plat::RenameOverRegularFile(names.part, names.target)) {
    LogPrintf(g_game_log, "Recording %s could not be renamed from %s\n", LogName(names.asked).c_str(),
              LogName(names.part).c_str());
  }
}
