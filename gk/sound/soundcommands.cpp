#include "gk/sound/soundcommands.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "gk/gamelog.h"
#include "gk/sound/soundchannels.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundsettings.h"
#include "gk/sound/soundsource.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "platform/files.h"

namespace {

constexpr int kForegroundList = 1;
constexpr float kLineHeight = 15.0f;
constexpr size_t kLineBytes = 255;
constexpr const char* kRecordingBase = "soundout";
// The numbered names a recording may take before it gives up.
constexpr uint32_t kMaxRecordingNumber = 9999;
constexpr uint32_t kHeaderBytes = 44;

GKSndListRenderer* g_overlay = nullptr;

struct Recording {
  FILE* file = nullptr;
  std::string name;  // where it lands when it ends
  // The file written meanwhile and the one it becomes, as the resolver named
  // them on disk: the rename moves the file that was opened.
  std::string part;
  std::string target;
  uint32_t dataBytes = 0;
};
Recording g_recording;

std::string Format(const char* format, int number, float progress, float gain, const char* name, const char* file,
                   bool numbered) {
  char line[kLineBytes + 1];
  const int percent = static_cast<int>(100.0f * progress);
  if (numbered)
    std::snprintf(line, sizeof line, format, number, percent, static_cast<double>(gain), name, file);
  else
    std::snprintf(line, sizeof line, format, percent, static_cast<double>(gain), name, file);
  return line;
}

void MusicLine(std::vector<std::string>& lines, GKSoundSource* stream, float musicVolume) {
  if (!stream || stream->GetParam(kSoundState) == 0.0f) return;
  lines.push_back(Format("0: %03d%% (%0.2f) %s:%s", 0, stream->GetParam(kSoundProgress),
                         musicVolume * stream->GetParam(kSoundVolume), MusicName(), MusicName(), false));
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

void PutLE32(unsigned char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The header of a 16-bit stereo 44100 Hz file of dataBytes bytes.
void Header(unsigned char (&h)[kHeaderBytes], uint32_t dataBytes) {
  const unsigned char fixed[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't',
                                             ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02,
                                             0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  std::copy(fixed, fixed + kHeaderBytes, h);
  PutLE32(h + 4, dataBytes + 36);
  PutLE32(h + 40, dataBytes);
}

// Looked at, never opened: a pipe at the name would hold an open.
bool Exists(const std::string& name) { return plat::ResolvePath(name).has_value(); }

// The file grows under "<name>.part" and takes its name when it ends, so a
// crash never leaves a half file under the name.
std::string PartOf(const std::string& name) { return name + ".part"; }

void StartRecording() {
  std::string name = kRecordingBase;
  for (uint32_t n = 1; Exists(name); ++n) {
    if (n > kMaxRecordingNumber) {
      LogPrintf(g_game_log, "Sound recording: no free name after %s.%02u.wav\n", kRecordingBase, kMaxRecordingNumber);
      return;
    }
    char numbered[64];
    std::snprintf(numbered, sizeof numbered, "%s.%02u.wav", kRecordingBase, n);
    name = numbered;
  }
  const std::string part = plat::ResolvePathForWrite(PartOf(name));
  FILE* file = plat::OpenFileToWrite(part, plat::WriteMode::kReplace);
  if (!file) {
    LogPrintf(g_game_log, "Sound recording: cannot create %s\n", PartOf(name).c_str());
    return;
  }
  unsigned char header[kHeaderBytes];
  Header(header, 0);
  const bool written = std::fwrite(header, 1, kHeaderBytes, file) == kHeaderBytes && std::fflush(file) == 0;
  if (!written) {
    std::fclose(file);
    std::remove(part.c_str());
    LogPrintf(g_game_log, "Sound recording: cannot write %s\n", PartOf(name).c_str());
    return;
  }
  g_recording = {file, name, part, plat::ResolvePathForWrite(name), 0};
}

// The sizes go into the header through the stream that wrote the file: the
// name is not opened again, so nothing planted there meanwhile is written.
void StopRecording() {
  const Recording r = g_recording;
  g_recording = Recording{};
  FILE* file = r.file;
  unsigned char header[kHeaderBytes];
  Header(header, r.dataBytes);
  bool ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(header + 4, 1, 4, file) == 4 &&
            std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(header + 40, 1, 4, file) == 4;
  ok = std::fclose(file) == 0 && ok;
  if (!ok || !plat::RenameOverRegularFile(r.part, r.target))
    LogPrintf(g_game_log, "Sound recording: cannot finish %s (kept as %s)\n", r.name.c_str(), r.part.c_str());
}

}  // namespace

GKSndListRenderer::GKSndListRenderer() : GKWnd(nullptr, nullptr, WNDKIND_WINDOW, 0), m_text(MakeWindow<CTextDraw>()) {}

GKSndListRenderer::~GKSndListRenderer() = default;

std::vector<std::string> GKSndListRenderer::Lines() {
  std::vector<std::string> lines;
  // The audio thread may delete a fading stream that ends: read under the
  // lock it mixes under.
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  const float musicVolume = g_sound_settings.musicVolume.load(std::memory_order_relaxed);
  const float volume = g_sound_settings.volume.load(std::memory_order_relaxed);
  MusicLine(lines, CurrentMusicStream(), musicVolume);
  MusicLine(lines, FadingMusicStream(), musicVolume);
  int number = 0;
  ForEachChannel(true, [&](GKSoundSource* s) {
    lines.push_back(Format("Vocal %d: %03d%% (%0.2f) %s:%s", ++number, s->GetParam(kSoundProgress),
                           volume * s->GetParam(kSoundVolume), OrEmpty(s->GetInfo(kSoundName)),
                           OrEmpty(s->GetInfo(kSoundFile)), true));
  });
  ForEachChannel(false, [&](GKSoundSource* s) {
    lines.push_back(Format("%d: %03d%% (%0.2f) %s:%s", ++number, s->GetParam(kSoundProgress),
                           volume * s->GetParam(kSoundVolume), OrEmpty(s->GetInfo(kSoundName)),
                           OrEmpty(s->GetInfo(kSoundFile)), true));
  });
  return lines;
}

void GKSndListRenderer::Draw(GKGL* gl) {
  const std::vector<std::string> lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    m_text->SetText(lines[i].c_str());
    m_text->SetPosition(0.0f, kLineHeight * static_cast<float>(i));
    m_text->Draw(gl);
  }
}

GKSndListRenderer* SoundOverlay() { return g_overlay; }

void ToggleSoundOverlay() {
  if (!g_supervisor) return;
  if (g_overlay) {
    g_overlay->Unpost(kForegroundList);
    DisposeWindow(g_overlay);
    g_overlay = nullptr;
  } else {
    g_overlay = new GKSndListRenderer;
    g_overlay->Post(kForegroundList);
  }
}

void SetSoundRecording(bool start) {
  if (start) {
    if (!g_recording.file) StartRecording();
  } else if (g_recording.file) {
    StopRecording();
  }
}

void ToggleSoundRecording() {
  if (g_supervisor) SetSoundRecording(!g_recording.file);
}
void StartSoundRecording() {
  if (g_supervisor) SetSoundRecording(true);
}
void StopSoundRecording() {
  if (g_supervisor) SetSoundRecording(false);
}

const std::string& SoundRecordingName() { return g_recording.name; }

void EndSoundDebugging() {
  if (g_overlay) {
    if (g_overlay->m_post == kForegroundList) g_overlay->Unpost(kForegroundList);
    DisposeWindow(g_overlay);
    g_overlay = nullptr;
  }
  SetSoundRecording(false);
}
