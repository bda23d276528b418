#include "gk/sound/oggfile.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <utility>

#include "gk/gamelog.h"
#include "gk/sound/vorbislink.h"
#include "gk/vfs.h"

static_assert(OggFile::kGap == OV_HOLE);

namespace {

// vorbisfile reads size * count bytes and counts what came back in bytes.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  if (!source) return 0;
  return VfsRead(buffer, size * count, static_cast<VfsFile*>(source));
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  if (!source) return -1;
  return VfsSeek(static_cast<VfsFile*>(source), offset, whence);
}

int CloseCallback(void* source) { return VfsClose(static_cast<VfsFile*>(source)); }

long TellCallback(void* source) { return source ? static_cast<long>(VfsTell(static_cast<VfsFile*>(source))) : -1; }

const ov_callbacks kFileLayerCallbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};

}  // namespace

OggFile::OggFile() : m_file(std::make_unique<OggVorbis_File>()) {}

OggFile::~OggFile() {
  if (m_open) ov_clear(m_file.get());
}

bool OggFile::Open(VfsFile* file) {
  if (m_open) {
    ov_clear(m_file.get());
    m_open = false;
  }
  m_refusal.clear();
  if (!file) return false;
  // The first link's headers are checked before the decoder reads a byte:
  // it trusts them, and a damaged setup header can make it divide by zero or
  // decode for ever.
  const int64_t start = VfsTell(file);
  VorbisLinkCheck first = CheckVorbisLink(file, false);
  if (first.result == VorbisLinkCheck::kSound && VfsSeek(file, start, SEEK_SET) != 0) {
    first.result = VorbisLinkCheck::kBroken;
    first.why = "the file cannot be read again from its start";
  }
  if (first.result != VorbisLinkCheck::kSound) {
    if (first.result == VorbisLinkCheck::kBroken) m_refusal = std::move(first.why);
    VfsClose(file);
    return false;
  }
  if (ov_open_callbacks(file, m_file.get(), nullptr, 0, kFileLayerCallbacks) != 0) {
    // A refused stream is not the decoder's: the file is still ours.
    VfsClose(file);
    return false;
  }
  m_open = true;
  m_refusal = CheckLaterLinks(file, first.serial);
  if (!m_refusal.empty()) {
    ov_clear(m_file.get());
    m_open = false;
    return false;
  }
  // Opening a chained stream reads every link's headers and leaves the
  // decoder at the last link: back to the first frame of the first.
  if (ov_streams(m_file.get()) > 1) ov_pcm_seek(m_file.get(), 0);
  return true;
}

std::string OggFile::CheckLaterLinks(VfsFile* file, int32_t firstSerial) {
  OggVorbis_File* vf = m_file.get();
  if (ov_serialnumber(vf, 0) != firstSerial) return "the decoder took another stream than the one checked";
  // A stream the decoder cannot search would meet its later links' headers
  // only while decoding.
  if (!ov_seekable(vf)) return "the file cannot be searched for its links";
  const long links = ov_streams(vf);
  if (links <= 1) return {};
  // Opening read each link's headers, but decoded nothing of it yet. A link
  // starts where the one before it ends; the file is put back where the
  // decoder left it.
  const int64_t position = VfsTell(file);
  std::string why;
  int64_t at = 0;
  for (long link = 1; link < links && why.empty(); ++link) {
    const int64_t before = ov_raw_total(vf, static_cast<int>(link - 1));
    if (before <= 0 || VfsSeek(file, at += before, SEEK_SET) != 0) {
      why = "link " + std::to_string(link) + " cannot be found";
      break;
    }
    VorbisLinkCheck check = CheckVorbisLink(file, true);
    if (check.result == VorbisLinkCheck::kBroken)
      why = "link " + std::to_string(link) + ": " + check.why;
    else if (check.result != VorbisLinkCheck::kSound || check.serial != ov_serialnumber(vf, static_cast<int>(link)))
      why = "link " + std::to_string(link) + " does not begin where the decoder found it";
  }
  if (VfsSeek(file, position, SEEK_SET) != 0 && why.empty()) why = "the file cannot be read again";
  return why;
}

int32_t OggFile::Channels() const {
  if (!m_open) return 0;
  const vorbis_info* info = ov_info(m_file.get(), -1);
  return info ? info->channels : 0;
}

int32_t OggFile::Rate() const {
  if (!m_open) return 0;
  const vorbis_info* info = ov_info(m_file.get(), -1);
  return info ? static_cast<int32_t>(info->rate) : 0;
}

int64_t OggFile::TotalFrames() const { return m_open ? ov_pcm_total(m_file.get(), -1) : OV_EINVAL; }

long OggFile::Read(float*** pcm, int32_t maxFrames, int32_t* channels) {
  if (!m_open || maxFrames <= 0) return 0;
  int link = 0;
  const long got = ov_read_float(m_file.get(), pcm, maxFrames, &link);
  if (got > 0) {
    const vorbis_info* info = ov_info(m_file.get(), link);
    if (!info || info->channels <= 0) return OV_EBADLINK;
    *channels = info->channels;
  }
  return got;
}

bool OggFile::Seek(int64_t frame) { return m_open && ov_pcm_seek(m_file.get(), frame) == 0; }

void LogRefusedOgg(const char* caller, const char* file, const char* sound, const std::string& why) {
  LogPrintf(g_game_log, "%s: %s (%s) is refused: %s\n", caller, LogName(file).c_str(), LogName(sound).c_str(),
            why.c_str());
}
