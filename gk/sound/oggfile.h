#pragma once
// An Ogg Vorbis decoder reading a file of the file layer (archive entry,
// memory file or disk file) through vorbisfile's callbacks.
#include <cstdint>
#include <memory>
#include <string>

struct OggVorbis_File;
struct VfsFile;

class OggFile {
 public:
  OggFile();
  // Closes the decoder and its file.
  ~OggFile();
  OggFile(const OggFile&) = delete;
  OggFile& operator=(const OggFile&) = delete;

  // Hands the file to the decoder, which owns it from now on; false (and the
  // file closed) when it is not an Ogg Vorbis stream, or when it is one the
  // decoder must not be given (Refusal says why).
  bool Open(VfsFile* file);
  bool IsOpen() const { return m_open; }
  // Why the last Open refused an Ogg Vorbis stream: the headers of one of
  // its links are cut short or inconsistent. Empty after any other Open.
  const std::string& Refusal() const { return m_refusal; }

  // Of the first logical stream.
  int32_t Channels() const;
  int32_t Rate() const;
  // Frames of all logical streams together; negative when unknown.
  int64_t TotalFrames() const;
  // Decodes at most maxFrames frames: pcm[channel][frame] of the current
  // logical stream, whose channel count goes to channels. 0 at the end,
  // negative on a decoding error: kGap for a gap in the data (a page lost
  // or damaged), after which reading goes on with the next good page.
  long Read(float*** pcm, int32_t maxFrames, int32_t* channels);
  static constexpr long kGap = -3;
  // Moves to a frame; false when the decoder cannot.
  bool Seek(int64_t frame);

 private:
  // Every link after the first, checked where the decoder found it.
  std::string CheckLaterLinks(VfsFile* file, int32_t firstSerial);

  std::unique_ptr<OggVorbis_File> m_file;
  bool m_open = false;
  std::string m_refusal;
};

// The log line of a refused stream: "<caller>: <file> (<sound>) is refused:
// <why>".
void LogRefusedOgg(const char* caller, const char* file, const char* sound, const std::string& why);
