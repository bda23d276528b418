#pragma once
// The header packets of one link of an Ogg Vorbis file (a chained file
// holds several links one after another), read with the Ogg layer from
// where the file stands and checked before the decoder library sees them.
#include <cstdint>
#include <string>

struct VfsFile;

struct VorbisLinkCheck {
  enum Result {
    kSound,      // its three headers keep to the layout
    kNotVorbis,  // no Vorbis stream begins there
    kBroken,     // a Vorbis stream whose headers are cut short or inconsistent
  };
  Result result = kNotVorbis;
  // The logical stream's serial number (for kSound and kBroken).
  int32_t serial = 0;
  // What is wrong, for kBroken.
  std::string why;
};

// Reads pages from the file's position until the first Vorbis stream among
// the link's first pages has given its three headers. With atStart, a page
// must begin right at the position (as a later link of a chained file does);
// otherwise up to 64 KiB before the first page are passed over.
VorbisLinkCheck CheckVorbisLink(VfsFile* file, bool atStart);
