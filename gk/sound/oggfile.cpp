#include "gk/sound/oggfile.h"

#include <vorbis/vorbisfile.h>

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
  if (!file) return false;
  if (ov_open_callbacks(file, m_file.get(), nullptr, 0, kFileLayerCallbacks) != 0) {
    // A refused stream is not the decoder's: the file is still ours.
    VfsClose(file);
    return false;
  }
  m_open = true;
  // Opening a chained stream reads every link's headers and leaves the
  // decoder at the last link: back to the first frame of the first.
  if (ov_streams(m_file.get()) > 1) ov_pcm_seek(m_file.get(), 0);
  return true;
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
