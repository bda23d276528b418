// Playlist files: any text gives a list whose entries are trimmed lines of
// at most 511 characters, none a comment, and the music of a list of files
// that do not exist empties the list and stops.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fakesounddriver.h"
#include "fuzz/support/fuzzsupport.h"
#include "gk/sound/soundmusic.h"

namespace {

kesfuzz::SilentSoundDriver* g_driver = nullptr;

[[noreturn]] void Fail(const char* what, const std::string& entry) {
  kesfuzz::Fault("playlist: %s: \"%s\"", what, entry.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_driver = &kesfuzz::StartSilentSound();
  return 0;
}

// Input: the playlist file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::MemoryFile list("list.txt", in.Rest());
  PlayPlaylist("list.txt", 1, 0, 0, 1.0f);
  const size_t entries = PlaylistSize();
  for (size_t i = 0; i < entries; ++i) {
    const std::string& entry = PlaylistEntry(i);
    if (entry.size() > 511) Fail("an entry longer than a line", entry);
    if (!entry.empty() && (entry.front() == ' ' || entry.front() == '#')) Fail("an untrimmed entry or a comment", entry);
    if (!entry.empty() && (entry.back() == ' ' || entry.back() == '\r')) Fail("an untrimmed entry", entry);
  }
  // No entry names a file: every track fails and is dropped.
  for (size_t i = 0; i <= entries && CurrentMusicStream(); ++i) kesfuzz::MixSome(*g_driver, 64);
  if (CurrentMusicStream() || PlaylistSize() != 0) Fail("music of missing files still plays", "");
  return 0;
}
