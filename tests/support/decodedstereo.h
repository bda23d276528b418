#pragma once
// The first frames of an Ogg Vorbis file, decoded to floats by libvorbisfile
// itself and interleaved: the reference a test compares what was heard
// with. Empty when the file cannot be decoded or is not stereo. The test
// links vorbisfile.
#include <vorbis/vorbisfile.h>

#include <string>
#include <vector>

namespace kestest {

inline std::vector<float> DecodedStereo(const std::string& path, size_t frames) {
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return {};
  std::vector<float> out;
  const vorbis_info* info = ov_info(&file, -1);
  if (info && info->channels == 2) {
    int section = 0;
    while (out.size() < frames * 2) {
      float** pcm = nullptr;
      const long got = ov_read_float(&file, &pcm, static_cast<int>(frames - out.size() / 2), &section);
      if (got <= 0) break;
      for (long i = 0; i < got; ++i) {
        out.push_back(pcm[0][i]);
        out.push_back(pcm[1][i]);
      }
    }
  }
  ov_clear(&file);
  return out;
}

}  // namespace kestest
