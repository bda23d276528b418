// Writes the seed corpus of every fuzz target under fuzz/corpus/<target>/:
// small valid inputs made with the project's own writers (archives, images,
// containers, descriptions, collision models, message coding), inputs of the
// failure paths, and the reproducers of faults found earlier (copied from
// tests/data/repro, or written here for the network client's), and the
// dictionary of the element-lifetime search, whose steps it spells from that
// target's driver. Deterministic: running it again writes the same files.
//   fuzz_makecorpus <repository root>
#include <ogg/ogg.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/support/gtxcomponents.h"
#include "fuzz/support/loginmessages.h"
#include "gk/archivecodec.h"
#include "gk/archiveentry.h"
#include "gk/archiveformat.h"
#include "gk/gimage.h"
#include "gk/net/udpxheader.h"
#include "gk/scene/gafman.h"
#include "gk/vfs.h"
#include "objects/beamer.h"
#include "objects/beamfence.h"
#include "objects/genericzoneobject.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "objects/navpointobject.h"
#include "objects/parametermap.h"
#include "objects/powerupobject.h"
#include "objects/safezoneobject.h"
#include "objects/stationobject.h"
#include "objects/stdmine.h"
#include "objects/stdmissile.h"
#include "objects/stdship.h"
#include "objects/ubermissile.h"
#include "objects/weaponmine.h"
#include "objects/wgafobject.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/texturefixture.h"
#include "tests/gk/imagefixtures.h"
#include "tests/objectengine/obbfixture.h"
#include "tools/gafgl2writer.h"
#include "tests/support/gafpackwriter.h"
#include "tests/support/wavewriter.h"
#include "tools/archivewriter.h"
#include "tools/bundlesource.h"
#include "tools/bundlewriter.h"
#include "tools/makefont/testfont.h"
#include "tools/oggwriter.h"
#include "wgafnet/msgbuf.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_root;
int g_written = 0;

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = g_root / "fuzz" / "corpus" / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "makecorpus: cannot write %s/%s\n", target.c_str(), name.c_str());
    std::exit(1);
  }
  ++g_written;
}

std::string Repro(const std::string& name) {
  std::ifstream in(g_root / "tests" / "data" / "repro" / name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "makecorpus: missing reproducer %s\n", name.c_str());
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string LE16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE32(uint32_t v) { return LE16(v) + LE16(v >> 16); }

// Text that compresses: repeats, runs and a little variety.
std::string SampleText(size_t n, int seed) {
  std::string s;
  const char* words[] = {"kessaran ", "online ", "archive ", "\r\n", "0123456789", "entry "};
  for (int i = 0; s.size() < n; ++i) s += words[(i * 7 + seed) % 6];
  s.resize(n);
  return s;
}

// ---- files and archives ----

void Archives() {
  struct Entry {
    const char* name;
    uint32_t codec;
    bool cipher;
  };
  const Entry entries[] = {
      {"stored.txt", kCodecStored, false}, {"lzss.txt", kCodecLzss, false},     {"lzhuf.txt", kCodecLzhuf, false},
      {"lz4.txt", kCodecLz4, false},       {"lz4alt.txt", kCodecLz4Alt, false}, {"c/stored.txt", kCodecStored, true},
      {"c/lzss.txt", kCodecLzss, true},    {"c/lzhuf.txt", kCodecLzhuf, true},  {"c/lz4.txt", kCodecLz4, true},
  };
  qva::ArchiveWriter all;
  int seed = 0;
  for (const Entry& e : entries) {
    const std::string data = SampleText(90 + 17 * seed, seed);
    qva::ArchiveWriter one;
    std::string archive;
    if (!one.Add(e.name, data, e.codec, e.cipher) || !one.Build(&archive) || !all.Add(e.name, data, e.codec, e.cipher))
      std::exit(1);
    std::string file = std::string(qva::CodecName(e.codec)) + (e.cipher ? "-enciphered" : "") + ".qva";
    if (e.codec == kCodecLz4Alt) file = "lz4alt.qva";
    Write("archive", file, archive);
    ++seed;
  }
  std::string archive;
  if (!all.Build(&archive)) std::exit(1);
  Write("archive", "every-codec.qva", archive);
  Write("archive", "repro-archive-stored-overrun.qva", Repro("archive-stored-overrun.qva"));

  // The codecs alone: mode byte (codec, bit 3 the cipher), decoded size, stored bytes.
  for (uint32_t codec = kCodecLzss; codec <= kCodecLz4Alt; ++codec) {
    for (bool cipher : {false, true}) {
      const std::string data = SampleText(300, static_cast<int>(codec));
      std::vector<uint8_t> out;
      if (!EncodeArchiveBytes(codec, reinterpret_cast<const uint8_t*>(data.data()), data.size(), &out)) std::exit(1);
      if (cipher) {
        out.resize(RoundUpToBlock(out.size()));
        EncipherArchiveBytes("QXZeMo4t", out.data(), out.size());
      }
      const char mode = static_cast<char>(codec | (cipher ? 8 : 0));
      Write("archivecodec", std::string(qva::CodecName(codec)) + (cipher ? "-enciphered" : "") + std::to_string(codec),
            std::string(1, mode) + LE32(static_cast<uint32_t>(data.size())) + Str(out));
    }
  }
  // The encoders' round trips (mode bit 4; the size is the encoder's room):
  // text with repeats, a run as long as the longest matches and beyond,
  // bytes that do not compress, and too little room for any of them.
  std::string noise(600, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string run = std::string(150, 'k') + "x" + std::string(70, 'k') + SampleText(120, 3);
  for (uint32_t codec = kCodecLzss; codec <= kCodecLz4; ++codec) {
    const std::string name = std::string("roundtrip-") + qva::CodecName(codec);
    const char mode = static_cast<char>(codec | 16);
    Write("archivecodec", name + "-text", std::string(1, mode) + LE32(8192) + SampleText(700, static_cast<int>(codec)));
    Write("archivecodec", name + "-run", std::string(1, mode) + LE32(8192) + run);
    Write("archivecodec", name + "-noise", std::string(1, mode) + LE32(8192) + noise);
    Write("archivecodec", name + "-no-room", std::string(1, mode) + LE32(40) + SampleText(200, 1));
  }
  // LZSS references to ring positions not written yet: zero bytes.
  std::string unwritten = std::string(1, '\0');
  for (int i = 0; i < 8; ++i) unwritten += std::string("\x00\xff", 2);
  Write("archivecodec", "lzss-unwritten-ring", std::string(1, static_cast<char>(kCodecLzss)) + LE32(150) + unwritten);
  std::vector<qva::StoredEntry> dir = {{"a.txt", 10, 0, std::string(10, 'a')}, {"b/c.dds", 200, 2, "xyz"}};
  Write("archivecodec", "directory", std::string(1, '\0') + LE32(4 + 13) + qva::EncodeDirectory(dir));
}

// Flags byte: skip bit, then buffer size - 2.
void WordFiles() {
  const auto flags = [](int skip, int size) { return std::string(1, static_cast<char>(((size - 2) << 1) | skip)); };
  Write("wordreader", "definition", flags(1, 64) + "Effect \"Boom\"\n{\n  Scale = 1.5;\n  Name = \"big bang\";\n}\n");
  Write("wordreader", "quoted-value", flags(0, 64) + " big bang\";\n");
  Write("wordreader", "short-buffer", flags(1, 3) + "longword=x/y.z-w_v;");
  Write("wordreader", "high-bytes", flags(1, 16) + "caf\xc3\xa9 \xff\x80;\t\r\n");
}

// The sound table (a sound file piece, then the text), WAVE and raw files
// (a flags byte: stereo, 16-bit), Ogg Vorbis streams (mode byte, loop
// start, length, then the stream).
void SoundFiles() {
  using kestest::Chunk;
  using kestest::FmtChunk;
  using kestest::PcmWave;
  using kestest::S16;
  using kestest::WaveFile;
  const std::string wave = PcmWave({1, 2, 22050, 16}, S16({0, 1000, -1000, 32767, -32768, 5}));
  const std::string piece = LE16(static_cast<uint32_t>(wave.size())) + wave;
  Write("soundtable", "definitions",
        piece +
            "sound hum a.wav { rate 22050 channels 2 loop -100 width 16 muteinstation 1 preload 1 biasdist 4000 }\n"
            "sound music music/menu.ogg { stream 1 preload 1 unknown 5 }\nsound hum b.wav {}\n");
  Write("soundtable", "syntax-errors", piece + "sound { a.wav { preload 1 }\nsound b c.wav }\n");
  Write("soundtable", "missing-value", piece + "sound a a.wav { preload 1 rate");
  Write("soundtable", "comment", piece + "# not a sound\nsound a a.wav {}\n");
  Write("soundtable", "long-word", piece + "sound " + std::string(1500, 'w') + " a.wav { preload 1 }\n");

  const auto flags = [](bool stereo, bool wide) {
    return std::string(1, static_cast<char>((stereo ? 1 : 0) | (wide ? 2 : 0)));
  };
  Write("soundsample", "pcm16-stereo", flags(false, false) + wave);
  Write("soundsample", "pcm8-mono", flags(true, true) + PcmWave({1, 1, 8000, 8}, std::string("\x00\x80\xff\x7f", 4)));
  Write("soundsample", "chunks",
        flags(false, false) + WaveFile(FmtChunk({1, 1, 11025, 16}, "\x01\x02") + Chunk("LIST", "abc") +
                                       Chunk("data", S16({1, 2, 3}), 99) + Chunk("data", S16({4}))));
  Write("soundsample", "data-first",
        flags(false, false) + WaveFile(Chunk("data", S16({1})) + FmtChunk({1, 2, 8000, 16})));
  Write("soundsample", "float-tag", flags(false, true) + PcmWave({3, 1, 44100, 32}, std::string(8, '\0')));
  Write("soundsample", "narrow", flags(false, false) + PcmWave({1, 1, 8000, 4}, "\x12\x34"));
  Write("soundsample", "raw16-stereo", flags(true, true) + S16({100, -100, 32767, -32768, 7, 8}) + "\x01");
  Write("soundsample", "raw8", flags(false, false) + std::string("\x7f\x80\x00\x01\x02\x03\x04\x05\x06", 9));

  const auto ogg = [](int64_t frames, int32_t channels, int32_t rate, int32_t serial) {
    oggwriter::SignalOptions signal;
    signal.frames = frames;
    signal.channels = channels;
    signal.rate = rate;
    oggwriter::EncodeOptions encode;
    encode.serial = serial;
    encode.pageBytes = 512;
    return oggwriter::SynthesizedOgg(signal, encode);
  };
  const auto mode = [](int bits, uint16_t loopStart, uint16_t length) {
    return std::string(1, static_cast<char>(bits)) + LE16(loopStart) + LE16(length);
  };
  const std::string stereo = ogg(6000, 2, 44100, 1);
  Write("oggstream", "stereo", mode(2, 0, 0) + stereo);
  Write("oggstream", "mono-looping", mode(3, 1000, 0) + ogg(3000, 1, 22050, 2));
  Write("oggstream", "looping-length", mode(1 | 4, 5000, 700) + stereo);
  Write("oggstream", "chained", mode(2, 0, 0) + ogg(1500, 1, 44100, 3) + ogg(1500, 2, 44100, 4));
  Write("oggstream", "cut", mode(0, 0, 0) + stereo.substr(0, stereo.size() * 2 / 3));
  Write("oggstream", "repro-mix-unreported", Repro("oggstream-mix-unreported.bin"));
  Write("oggstream", "repro-incomplete-codebook", Repro("oggstream-incomplete-codebook.bin"));

  // The header packets' target: the channels and block sizes of the
  // identification header, the setup header, then the audio packets, each
  // behind a 16-bit length (of the first logical stream of the file).
  const auto packets = [](const std::string& file) {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    bool started = false;
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    std::vector<std::string> out;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
      if (!started) ogg_stream_init(&stream, ogg_page_serialno(&page));
      started = true;
      if (ogg_stream_pagein(&stream, &page) != 0) continue;
      ogg_packet packet;
      while (ogg_stream_packetout(&stream, &packet) == 1)
        out.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
    }
    if (started) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    std::string input;
    if (out.size() < 3 || out[0].size() < 29) return input;
    input += out[0][11];  // channels
    input += out[0][28];  // block sizes
    for (size_t i = 2; i < out.size(); ++i)
      if (out[i].size() <= 0xFFFF) input += LE16(static_cast<uint32_t>(out[i].size())) + out[i];
    return input;
  };
  Write("vorbisheaders", "stereo", packets(stereo));
  Write("vorbisheaders", "mono", packets(ogg(3000, 1, 22050, 2)));
  Write("vorbisheaders", "repro-incomplete-codebook", packets(Repro("oggstream-incomplete-codebook.bin").substr(5)));
  Write("playlist", "lines", "# comment\r\n  a.ogg  \r\nb.ogg\n\nc.ogg");
  Write("playlist", "long-line", std::string(600, 'x') + "\n" + std::string(2, '\0') + "y\r\r\n");
  Write("playlist", "empty", "#only\n");
  // Sound script calls: function, argument count, then kinds and values.
  std::string calls;
  for (int f = 0; f < 19; ++f) {
    calls += std::string{static_cast<char>(f), 3};
    calls += std::string{4, static_cast<char>(f % 6)};
    calls += std::string{2, 5};
    calls += std::string{1, 1};
    calls += static_cast<char>(40);
  }
  Write("soundscript", "every-function", calls);
  // VoiceChat calls: function, argument count, then kinds and values.
  std::string voice;
  for (int f = 0; f < 37; ++f) voice += std::string{static_cast<char>(f), static_cast<char>(f % 7), 5, 1, 4, 3,
                                                    'a', 'b', 'c', 1, 1, 2, 7, 5, 0, 6};
  Write("voicechat", "every-function", voice);
  Write("voicechat", "connect", std::string{4, 6, 5, 0, 5, 1, 5, 2, 5, 3, 5, 4, 2, 9});
  // The radar table: the world (five objects' places and radii, the ship's
  // detection, the nav point's type and reach, the rock's reach), then
  // calls: function, argument count, the arguments' kinds and values, the
  // frame's milliseconds.
  const std::string radarWorld = {0, 0, 0, 5, 0, 0, 10, 10, 1, 0, 0, 4, 2, 0, 0, 20, 10, 1, 10, 5, 0, 20, 30, 100};
  std::string radarCalls, radarNumbers;
  for (int f = 0; f < 25; ++f) {
    radarCalls += std::string{static_cast<char>(f), 4, 2, 2, 2, 1, 9, static_cast<char>(f % 4), 5,
                              static_cast<char>(f % 8), 16};
    radarNumbers += std::string{static_cast<char>(f), 6, 7, 2, 7, 1, 2, 100, 2, 50, 3, 0, 0, 0, 0, 0, 0,
                                static_cast<char>(0xF0), 0x7F, 2, 1, 33};
  }
  Write("radartable", "every-function", radarWorld + radarCalls);
  Write("radartable", "numbers", radarWorld + radarNumbers);
  // The toolkit binding's callback handlers: per call the handler, the
  // element, the objects' answer mode, the tampering with iup and the value
  // count, then the values (a kind byte and its bytes). Every handler byte
  // is reached with two numbers and four colour slots, and with one value of
  // every other kind.
  for (int file = 0; file * 24 < 256; ++file) {
    std::string slots, kinds;
    for (int h = file * 24; h < std::min(256, file * 24 + 24); ++h) {
      const char head[] = {static_cast<char>(h), static_cast<char>(h % 3), static_cast<char>(h % 10),
                           static_cast<char>(h % 8 == 1 ? 0 : h % 8)};
      slots += std::string(head, 4) + std::string{6, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 7, 0, 7, 1, 7, 2, 7, 3};
      kinds += std::string(head, 4) + std::string{7, 1, 0, 0, static_cast<char>(0xC0), 0x3F, 2, 0, 0, 0, 0, 0, 0,
                                                  static_cast<char>(0xF0), 0x3F, 3, 3, 'a', 'b', 'c', 4, 5, 0, 6, 0,
                                                  6, static_cast<char>(200)};
    }
    Write("iupcallbacks", "slots-" + std::to_string(file), slots);
    Write("iupcallbacks", "kinds-" + std::to_string(file), kinds);
  }
  Write("soundscript", "load-sound", std::string{5, 1, 5, 1, 1, 4, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2,
                                                 static_cast<char>(-3), 10});
}

// gafgl2 mesh files: materials, plain and progressive objects, attachments.
void MeshFiles() {
  using gafgl2::GafGl2Writer;
  GafGl2Writer plain;
  plain.Begin("MAT1").FixedName("m").Colour("COLR", 1, 0.5f, 0.25f, 0.5f).Colour("SPEC", 1, 1, 1, 300);
  plain.Begin("FLAG").U32(0x100).End().Begin("ILUM").F32(0.5f).Bytes("glow.tga").End().End();
  plain.Begin("GOBJ").FixedName("a").Begin("INFO").Floats({2, 4}).End();
  plain.Attachment("gun", {1, 2, 3, 0, 0, 0, 1}, 1, "kind=laser");
  plain.Triangles("PRI2", "m", gafgl2::OneTriangle(), {0, 1, 2});
  plain.Triangles("PRIM", "", gafgl2::OneTriangle(), {2, 1, 0}, 2).End();
  Write("gafgl2", "plain", plain.Finish());

  GafGl2Writer pm;
  pm.Begin("MAT2").PaddedName("m2").Colour("AMBI", 0.1f, 0.1f, 0.1f, 1).End();
  pm.Begin("GOB2").PaddedName("a").Begin("PMH2").U32(1).PaddedName("m2");
  pm.Begin("ECOL").U32(1).F32(1).Begin("TRIC").U32(0).U32(3).U32(1).U32(3).U32(1).U32(3).U32(2);
  pm.U32(1).U32(4).U32(1).End().End().End();
  pm.Triangles("PRI3", "m2", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2}).End();
  Write("gafgl2", "progressive", pm.Finish());

  // Triangle arrays that carry no arrays, in two objects: the most vertices,
  // then 16, which the file's vertex budget lets through, or the most
  // again, which passes it (one count from the first).
  const auto hollow = [](uint32_t second) {
    GafGl2Writer w;
    for (const uint32_t n : {65536u, second}) {
      w.Begin("GOBJ").FixedName(n == second ? "b" : "a");
      w.Begin("PRI2").U32(0).U32(6).U32(n).U32(0).U32(0).U32(0).U32(0).U32(0).End().End();
    }
    return w.Finish();
  };
  Write("gafgl2", "hollow-primitives-within-the-vertex-budget", hollow(16));
  Write("gafgl2", "hollow-primitives-past-the-vertex-budget", hollow(65536));
}

// GAF mesh packs of every version: the requested name behind its length,
// then the pack.
void MeshPacks() {
  using kestest::GafPackWriter;
  const auto named = [](const std::string& name, const std::string& pack) {
    return std::string(1, static_cast<char>(name.size())) + name + pack;
  };
  const kestest::GafPackMaterial textured{{0.5f, 0.5f, 0.5f}, 0.25f, 1, "hull.tga", "glow.tga"};
  const kestest::GafPackMaterial plain{{1, 0, 0}, 0, 0, "", ""};
  for (const char* version : {"GAF Test4", "GAF Test4b"}) {
    GafPackWriter w(version);
    w.Table({"hull"}).Materials({textured, plain}).TableEntryHere(0).RecordHeader("hull");
    w.Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, 2}).Triangles(1, {0, 0, 2, 0, 2, 0, 2, 0, 0}, {2, 1, 0});
    w.EndPrimitives();
    Write("gafpack", version[9] == 'b' ? "test4b" : "test4", named("hull", w.Bytes()));
  }
  const double up[3][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  for (const char* version : {"GAF Test2", "GAF Test3"}) {
    GafPackWriter w(version);
    if (version[8] == '2') {
      w.Materials({{{}, 0, 0, "color 255 0 0", ""}, {{}, 0, 0, "hull.tga", ""}});
    } else {
      w.Materials({textured, plain});
    }
    kestest::GafPackFace a{{0, 1, 2}, {0, 1, 0}, 1, {}}, b{{1, 3, 2}, {0, 1, 0}, 0, {}};
    std::memcpy(a.normal, up, sizeof up);
    std::memcpy(b.normal, up, sizeof up);
    w.RecordHeader("rock").FaceMesh({0, 0, 0, 3, 0, 0, 0, 4, 0, 1, 1, 0}, {0.25f, 0.5f, 0, 1, 1, 0}, {a, b, a});
    Write("gafpack", version[8] == '2' ? "test2" : "test3", named("rock", w.Bytes()));
  }
  // Packs of marker words, where a scan that went back after every failed
  // record would cost the square of the pack: a key list that never ends,
  // and positions claiming every word left.
  for (const bool claims : {false, true}) {
    GafPackWriter w("GAF Test2");
    w.Materials({});
    constexpr uint32_t kWords = 4096;
    if (claims) w.U32(1).Fixed("other").Fixed("").Fixed("", 40).U32(0).U32(kWords / 3);
    for (uint32_t i = 0; i < kWords; ++i) w.U32(1);
    Write("gafpack", claims ? "markers-claiming-positions" : "markers", named("r", w.Bytes()));
  }
  // Many materials, each found by a key (a walk over the cache for each
  // would cost the square of their number): distinct texture names, and
  // one name in many colours.
  {
    std::vector<kestest::GafPackMaterial> names, colours;
    for (int i = 0; i < 1024; ++i) names.push_back({{}, 0, 0, "t" + std::to_string(i), ""});
    for (int i = 0; i < 256; ++i) colours.push_back({{float(i) / 256, 0, 1}, 0, 0, "hull.tga", "glow.tga"});
    Write("gafpack", "many-materials", named("r", GafPackWriter("GAF Test2").Materials(names).Bytes()));
    GafPackWriter w("GAF Test4b");
    w.Table({}).Materials(colours);
    Write("gafpack", "many-colours", named("r", w.Bytes()));
  }
  // Two records refused after a primitive without arrays, then the record
  // kept: the first primitive of the most vertices, the second of 16, which
  // the scan's vertex budget lets through, or of the most again, which
  // passes it (one count from the first).
  for (const uint32_t second : {16u, 65536u}) {
    GafPackWriter w("GAF Test4");
    w.Table({"r"}).Materials({plain}).TableEntryHere(0);
    for (const uint32_t n : {65536u, second}) {
      w.RecordHeader("r").U32(0).U32(6).U32(n).U32(0).U32(0).U32(0).U32(0).U32(0);
      w.Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, 5});
    }
    w.RecordHeader("r").Triangles(0, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {0, 1, 2}).EndPrimitives();
    Write("gafpack",
          second == 16 ? "refused-hollow-records-within-the-vertex-budget" : "refused-hollow-records-past-the-vertex-budget",
          named("r", w.Bytes()));
  }
  // One mesh load over a mesh file and lists made from the input: its mode
  // byte, the mesh file's lines, then "a.lod" ... "h.lod" after NULs.
  const auto chain = [](int k) {
    std::string text;
    for (int level = 0; level < 8; ++level)
      text += "m" + std::to_string(level) + " m" + std::to_string(level + 1) + "*" + std::to_string(k) + "\n";
    return text + "m8\n";
  };
  // Lists b..h each naming k missing meshes in the next (h in the mesh
  // file), after a first record found in the mesh file when given.
  const auto lists = [](int k, const std::string& first) {
    std::string text;
    for (char list = 'a'; list <= 'h'; ++list) {
      text += '\0' + first;
      const std::string next = list < 'h' ? std::string(1, static_cast<char>(list + 1)) + ".lod" : "m.dfs";
      for (int i = 0; i < k; ++i) text += "g" + std::to_string(i) + "\n" + next + "\n1\n";
    }
    return text;
  };
  Write("meshloads", "fanout-4", std::string(1, '\0') + chain(4));
  Write("meshloads", "fanout-6-lod-variants", std::string(1, '\3') + chain(6));
  Write("meshloads", "lists-of-missing-meshes", std::string(1, '\4') + "leaf\n" + lists(3, ""));
  Write("meshloads", "lists-after-a-found-mesh", std::string(1, '\4') + "leaf\n" + lists(3, "leaf\nm.dfs\n1\n"));
  Write("meshloads", "attachments-under-a-list", std::string(1, '\4') + chain(4) + lists(4, "m0\nm.dfs\n1\n"));
  std::string ghosts = "m0";
  for (int i = 0; i < 300; ++i) ghosts += " g" + std::to_string(i);
  Write("meshloads", "attachments-of-missing-meshes", std::string(1, '\0') + ghosts + "\n");
  Write("meshloads", "missing-twice", std::string(1, '\0') + "m0 ghost*2 m1\nm1 ghost\n");
  // Just under each of the load's object limits, so that a search finds
  // either taken out by changing one digit: 631 objects of 78 attachment
  // records, one short of 8 for the top mesh and for each record ("ghost*79"
  // passes it); 4,089 objects of 518 records, under a load's 4,096 ("m1*9"
  // passes it).
  Write("meshloads", "objects-just-under-8-a-record", std::string(1, '\0') + "m0 m1*9\nm1 ghost*69\nghost\n");
  Write("meshloads", "objects-just-under-4096", std::string(1, '\0') + "m0 m1*8\nm1 ghost*255 ghost*255\nghost\n");
  // A list naming 256 meshes that the pack "p.gaf" (after the lists' parts)
  // lacks: each is a read of the pack, whose 256 materials and 56 KiB more
  // make 256 reads just less than the load's byte budget; 92 KiB more pass
  // it.
  const auto ghostsOverPack = [](int kib) {
    std::string list;
    for (int i = 0; i < 256; ++i) list += "g" + std::to_string(i) + "\np.gaf\n1\n";
    return std::string(1, '\4') + "m\n" + '\0' + list + std::string(8, '\0') + "t*256 +" + std::to_string(kib);
  };
  Write("meshloads", "names-a-pack-lacks-under-the-byte-limit", ghostsOverPack(56));
  Write("meshloads", "names-a-pack-lacks-past-the-byte-limit", ghostsOverPack(92));
  // Attachments of names the mesh file lacks, each a read of the file,
  // which attachments of another name fill to the most it may hold: 224
  // reads stay just under the byte budget, 256 pass it.
  const auto ghostsInLargeFile = [](int ghosts) {
    std::string text = "m0";
    for (int i = 0; i < ghosts; ++i) text += " g" + std::to_string(i);
    for (int left = 1024 - ghosts; left > 0; left -= 255) text += " x*" + std::to_string(std::min(left, 255));
    return std::string(1, '\0') + text + "\n";
  };
  Write("meshloads", "names-a-large-file-lacks-under-the-byte-limit", ghostsInLargeFile(224));
  Write("meshloads", "names-a-large-file-lacks-past-the-byte-limit", ghostsInLargeFile(256));
  // Lists over the fuzz target's mesh file "m.dfs" (objects m and n).
  Write("lodlist", "two-levels", "m\r\nm.dfs\r\n0.5 2/3\nn\nm.dfs\n0.25\n");
  Write("lodlist", "nested",
        std::string("m\nb.lod\n1 1\nghost\nm.dfs\n0.1 1/1\n") + '\0' + "n\nm.dfs\n1\nx\na.lod\n1\n");
  Write("lodlist", "self", "x\na.lod\n1\n");
  // Star catalogues behind a 16-bit star count: unused, unused, magnitude, x, y, z.
  Write("starcatalogue", "three",
        std::string("\x03\x00", 2) + "0 0 1 0 100 0\r\n0.5 2 5 10 -20 30\n1 1 2.5 -1e3 0 7e2\n");
  Write("starcatalogue", "malformed",
        std::string("\x08\x00", 2) + "0 0 1 1 1\nnan 0 1 1 1 1\n0 0 inf 0 0 1\n" + std::string(300, '7') +
            "\n0 0 4 1 2 3");
  // Background element lists: detail level + 1, fog blobs, element count;
  // per element a shape byte (keys % 13, 7 mod 8 for a non-table entry) and
  // per key a key index (below 240) and a value of kind 0-10 (2 a small
  // number, 5 an element type index); then the sector, storm and fog bytes.
  {
    const auto key = [](int k, int kind, std::initializer_list<int> value) {
      std::string b{static_cast<char>(k), static_cast<char>(kind)};
      for (int v : value) b += static_cast<char>(v);
      return b;
    };
    std::string planets = std::string{3, 1, 4};
    planets += std::string{4} + key(1, 5, {2}) + key(16, 2, {100}) + key(22, 2, {4}) + key(21, 2, {3});
    planets += std::string{3} + key(1, 5, {7}) + key(22, 2, {2}) + key(6, 5, {17});
    // Storm fog colour (1, 0, NaN), fog end 100.
    planets += std::string{3} + key(1, 5, {13}) + key(14, 10, {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0xc0, 0x7f}) +
               key(20, 2, {100});
    planets += std::string{2} + key(1, 5, {16}) + key(26, 3, {0, 0, 0, 0, 0, 0, 0xf0, 0x7f});
    planets += std::string{9, 1, 50};
    Write("backgroundelements", "planets-and-storm", planets);
    std::string hostile = std::string{7, 0, 3};
    hostile += std::string{2} + key(1, 5, {0}) + key(9, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    hostile += std::string{2} + key(1, 5, {2}) + key(12, 7, {});
    hostile += std::string{7} + std::string{2, 5};
    hostile += std::string{1, 1, 0};
    Write("backgroundelements", "hostile-values", hostile);
  }
  // A magnitude far below any real sky once made an infinitely bright star.
  Write("starcatalogue", "repro-bright-magnitude",
        std::string("\x03\x00", 2) + "0 0 1 0 100 0\r\n0.5 10 -77777777772.5 -1e3 0 7e2\n");
}

void IniFiles() {
  // Names (section, key, watched section, watched key, value), each behind a
  // one-byte length, then the file.
  auto input = [](std::initializer_list<std::string> names, const std::string& text) {
    std::string s;
    for (const std::string& n : names) s += static_cast<char>(n.size()) + n;
    return s + text;
  };
  Write("inifile", "config",
        input({"Kessaran", "MaxLoginCost", "Kessaran", "ArchiveKey", "9"},
              "[Kessaran]\r\nArchiveKey=QXZeMo4t\r\nMaxLoginCost = 12\r\n\r\n[oem]\r\noemid=3\r\n"));
  Write("inifile", "new-section", input({"video", "width", "oem", "oemid", "1024"}, "[oem]\noemid=3\n"));
  Write("inifile", "empty-file", input({"a", "b", "a", "c", "d"}, ""));
  Write("inifile", "repro-ini-rewrite-traps",
        input({"Kessaran", "Key", "Kessaran", "Other", "v"}, Repro("ini-rewrite-traps.ini")));
}

// ---- images ----

// A PNG with the ancillary chunks a decoder meets in the wild, interlaced
// or not: gamma, chromaticities, sRGB, texts of the three kinds, background, physical size, significant bits, time, a histogram and
// a suggested palette (the last two for palette images), and a colour key
// where the colour type takes one.
std::string RichPng(uint32_t width, uint32_t height, int colourType, int bitDepth, bool interlaced) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "makecorpus: libpng failed\n");
    std::exit(1);
  }
  png_set_write_fn(png, &out, imgtest::PngToString, imgtest::PngNoFlush);
  png_set_IHDR(png, info, width, height, bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{1, 2, 3}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  png_uint_16 histogram[4] = {5, 1, 1, 1};
  png_byte alphas[2] = {0, 128};
  png_color_16 key{};
  key.red = key.green = key.blue = key.gray = 1;
  key.index = 1;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette, 4);
    png_set_tRNS(png, info, alphas, 2, nullptr);
    png_set_hIST(png, info, histogram);
    png_sPLT_entry entries[2] = {{1, 2, 3, 255, 7}, {9, 8, 7, 128, 3}};
    png_sPLT_t suggested{const_cast<png_charp>("suggested"), 8, entries, 2};
    png_set_sPLT(png, info, &suggested, 1);
  } else if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_GRAY) {
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_set_gAMA(png, info, 0.45455);
  png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_text texts[3] = {};
  texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
  texts[0].key = const_cast<png_charp>("Title");
  texts[0].text = const_cast<png_charp>("kessaran");
  texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
  texts[1].key = const_cast<png_charp>("Comment");
  texts[1].text = const_cast<png_charp>("a compressed comment, a compressed comment");
  texts[2].compression = PNG_ITXT_COMPRESSION_NONE;
  texts[2].key = const_cast<png_charp>("Author");
  texts[2].text = const_cast<png_charp>("pilot");
  texts[2].lang = const_cast<png_charp>("en");
  png_set_text(png, info, texts, 3);
  png_color_16 background{};
  background.index = 1;
  png_set_bKGD(png, info, &background);
  png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
  png_color_8 bits{};
  bits.red = bits.green = bits.blue = bits.gray = bits.alpha = static_cast<png_byte>(std::min(bitDepth, 8));
  png_set_sBIT(png, info, &bits);
  png_time when{2026, 12, 14, 3, 30, 0};
  png_set_tIME(png, info, &when);
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB         ? 3
                       : colourType == PNG_COLOR_TYPE_RGBA      ? 4
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
  const size_t pitch = (static_cast<size_t>(width) * channels * bitDepth + 7) / 8;
  std::vector<uint8_t> pixels(pitch * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29 + 3);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * pitch;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG of the coding variants: progressive, arithmetic, optimised tables,
// restart markers, subsampled chroma, with a comment and application
// markers; CMYK with an Adobe marker when components is 4.
std::string VariantJpeg(uint32_t width, uint32_t height, int components, bool progressive, bool arithmetic,
                        int restartRows) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.arith_code = arithmetic ? TRUE : FALSE;
  c.optimize_coding = arithmetic ? FALSE : TRUE;
  c.restart_in_rows = restartRows;
  if (components == 3) {
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
  }
  jpeg_start_compress(&c, TRUE);
  static const char kComment[] = "kessaran";
  jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(kComment), sizeof kComment - 1);
  static const char kExif[] = "Exif\0\0MM";
  jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(kExif), sizeof kExif - 1);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 13 + c.next_scanline * 7);
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&c, &line, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(mem), size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

void Images() {
  using imgtest::EncodePng;
  Write("png", "rgb", EncodePng({2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 130, 250, 255, 0, 128}, {}, {}}));
  Write("png", "rgba", EncodePng({2, 2, PNG_COLOR_TYPE_RGBA, 8, Bytes(16, 77), {}, {}}));
  Write("png", "grey16", EncodePng({3, 1, PNG_COLOR_TYPE_GRAY, 16, {0, 1, 2, 3, 4, 5}, {}, {}}));
  Write("png", "grey-alpha", EncodePng({2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {1, 2, 3, 4}, {}, {}}));
  Write(
      "png", "palette-trns",
      EncodePng({4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x1B}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {0, 128}}));
  Write("png", "repro-png-chunk-header-only.png", Repro("png-chunk-header-only.png"));
  Write("png", "repro-png-huge-text-chunk.png", Repro("png-huge-text-chunk.png"));

  Bytes rgb(16 * 8 * 3), grey(8 * 8);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 3);
  Write("jpeg", "rgb", imgtest::EncodeJpeg(16, 8, 3, rgb, 90));
  Write("jpeg", "grey", imgtest::EncodeJpeg(8, 8, 1, grey, 50));
  Write("png", "ancillary-palette-interlaced", RichPng(9, 7, PNG_COLOR_TYPE_PALETTE, 2, true));
  Write("png", "ancillary-rgb16-key", RichPng(5, 3, PNG_COLOR_TYPE_RGB, 16, false));
  Write("png", "ancillary-grey1-key-interlaced", RichPng(11, 5, PNG_COLOR_TYPE_GRAY, 1, true));
  Write("png", "ancillary-rgba16-interlaced", RichPng(6, 6, PNG_COLOR_TYPE_RGBA, 16, true));
  Write("png", "ancillary-grey-alpha", RichPng(4, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false));
  Write("jpeg", "progressive-subsampled", VariantJpeg(24, 17, 3, true, false, 0));
  Write("jpeg", "arithmetic-restarts", VariantJpeg(16, 16, 3, false, true, 1));
  Write("jpeg", "progressive-arithmetic-grey", VariantJpeg(9, 9, 1, true, true, 0));
  Write("jpeg", "optimised-restarts-cmyk", VariantJpeg(8, 8, 4, false, false, 1));

  // TGA: uncompressed and run-length, true colour, grey and colour-mapped.
  auto tga = [](uint8_t type, uint8_t depth, uint8_t mapBits, uint8_t descriptor) {
    Bytes f(18, 0);
    f[1] = mapBits ? 1 : 0;
    f[2] = type;
    f[5] = mapBits ? 4 : 0;
    f[7] = mapBits;
    f[12] = 3;
    f[14] = 2;
    f[16] = depth;
    f[17] = descriptor;
    for (int i = 0; mapBits && i < 4; ++i)
      for (int b = 0; b < mapBits / 8; ++b) f.push_back(static_cast<uint8_t>(40 * i + b));
    const int bytes = (depth + 7) / 8;
    if (type & 8) {
      f.push_back(0x82);  // three repeats
      for (int b = 0; b < bytes; ++b) f.push_back(static_cast<uint8_t>(1 + b));
      f.push_back(0x02);  // three raw
      for (int i = 0; i < 3 * bytes; ++i) f.push_back(static_cast<uint8_t>(i % 4));
    } else {
      for (int i = 0; i < 6 * bytes; ++i) f.push_back(static_cast<uint8_t>(i % 4));
    }
    return Str(f);
  };
  Write("tga", "truecolour24", tga(2, 24, 0, 0));
  Write("tga", "truecolour32-top", tga(2, 32, 0, 0x28));
  Write("tga", "truecolour16-rle", tga(10, 16, 0, 0));
  Write("tga", "grey-rle", tga(11, 8, 0, 0));
  Write("tga", "mapped24", tga(1, 8, 24, 0));
  Write("tga", "mapped16-rle", tga(9, 8, 16, 0));
}

void Containers() {
  using imgtest::ChainBlocks;
  using imgtest::MakeDDS;
  struct Dds {
    const char* name;
    const char* fourcc;
    uint32_t dxgi;
    size_t blockBytes;
  };
  const Dds kinds[] = {{"dds-bc1", "DXT1", 0, 8},   {"dds-bc2", "DXT3", 0, 16}, {"dds-bc3", "DXT5", 0, 16},
                       {"dds-bc4", "ATI1", 0, 8},   {"dds-bc5", "ATI2", 0, 16}, {"dds-bc7", "", 98, 16},
                       {"dds-bc4-dx10", "", 80, 8}, {"dds-rgba", "", 28, 0}};
  for (const Dds& k : kinds) {
    // 8 x 4 with four levels: 2, 1, 1 and 1 blocks.
    const Bytes blocks = k.blockBytes ? ChainBlocks({2, 1, 1, 1}, k.blockBytes, 5) : Bytes(8 * 4 * 4, 9);
    Write("texcontainer", k.name, Str(MakeDDS(8, 4, k.blockBytes ? 4 : 1, k.fourcc, k.dxgi, blocks)));
  }
  Bytes ktx(64 + 16, 0);
  const uint8_t magic[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  std::memcpy(ktx.data(), magic, 12);
  imgtest::PutLe32(ktx, 12, 0x04030201u);
  imgtest::PutLe32(ktx, 36, 4);
  imgtest::PutLe32(ktx, 40, 4);
  imgtest::PutLe32(ktx, 56, 1);
  Write("texcontainer", "ktx", Str(ktx));
  Bytes pvr(52 + 8, 0);
  std::memcpy(pvr.data(), "PVR!", 4);
  imgtest::PutLe32(pvr, 4, 4);
  imgtest::PutLe32(pvr, 8, 4);
  imgtest::PutLe32(pvr, 12, 1);
  Write("texcontainer", "pvr", Str(pvr));
  Bytes astc = {0x13, 0xAB, 0xA1, 0x5C, 6, 6, 1, 12, 0, 0, 12, 0, 0, 1, 0, 0};
  astc.insert(astc.end(), 64, 0x55);
  Write("texcontainer", "astc", Str(astc));

  // Block decoders: mode byte (decoder 0-7, stored columns and rows), blocks.
  for (int decoder = 0; decoder < 8; ++decoder) {
    const size_t bytes = (decoder == 0 || decoder == 3) ? 8 : 16;
    Bytes blocks = ChainBlocks({4}, bytes, static_cast<uint8_t>(decoder));
    if (decoder == 7)  // one block of each BC7 mode: the mode is the lowest set bit
      for (int m = 0; m < 4; ++m)
        blocks[m * 16] = static_cast<uint8_t>((1u << (2 * m)) | (blocks[m * 16] & ~0u << (2 * m + 1)));
    if (decoder == 5 || decoder == 6)  // BC6H modes 0, 1, 2 and 11 (five bits 0x03)
      for (int m = 0; m < 4; ++m)
        blocks[m * 16] = static_cast<uint8_t>((blocks[m * 16] & 0xE0) | (m == 3 ? 0x03 : m == 2 ? 0x02 : m));
    Write("bcblocks", "decoder" + std::to_string(decoder),
          std::string(1, static_cast<char>(decoder | 0x78)) + Str(blocks));
    Write("bcblocks", "decoder" + std::to_string(decoder) + "-small",
          std::string(1, static_cast<char>(decoder)) + Str(blocks));
  }
}

// Screen-space primitives for the plug-in's band: a rectangle, a strip with
// a vertex not a number, a fan reaching far off, lines and points beyond
// the target, an indexed strip with a restart and a stray index.
void ScreenPrimitives() {
  const auto f32 = [](float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return LE32(bits);
  };
  const auto prim = [&](int kind, std::vector<std::pair<float, float>> xy, std::vector<uint16_t> indices = {}) {
    std::string s =
        std::string(1, static_cast<char>(kind)) + std::string(1, static_cast<char>(xy.size())) + LE16(640) + LE16(480);
    for (const auto& [x, y] : xy) s += f32(x) + f32(y) + LE32(0xFF00FF00u);
    if (!indices.empty()) {
      s += std::string(1, static_cast<char>(indices.size()));
      for (const uint16_t i : indices) s += LE16(i);
    }
    return s;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Write("screenpieces", "rectangle", prim(5, {{10, 10}, {100, 10}, {10, 90}, {100, 90}}));
  Write("screenpieces", "strip-not-a-number", prim(5, {{10, 10}, {100, 10}, {10, 90}, {nan, 90}, {300, 400}}));
  Write("screenpieces", "fan-far-off", prim(4, {{320, 240}, {1e30f, 0}, {0, 1e30f}, {-1e20f, -inf}, {0, 0}}));
  Write("screenpieces", "lines-beyond",
        prim(3, {{-5000, 240}, {9000, 240}, {nan, 0}, {1, 1}, {320, -1e9f}, {320, 1e9f}}));
  Write("screenpieces", "points", prim(0, {{1, 1}, {nan, 1}, {1e9f, 1}, {-640, -480}}));
  Write("screenpieces", "indexed-strip",
        prim(7, {{0, 0}, {640, 0}, {0, 480}, {640, 480}, {1e38f, 1e38f}}, {0, 1, 2, 3, 0xFFFF, 4, 2, 3, 9, 1}));
}

// DDS files as the plug-in's texture tests write them, after the byte that
// chooses the largest side kept (0x80: all).
void DdsTextures() {
  using rmtest::DdsBuilder;
  const auto write = [](const char* name, uint8_t choice, const DdsBuilder& b) {
    Write("ddstexture", name, std::string(1, static_cast<char>(choice)) + Str(b.Build()));
  };
  DdsBuilder bc1;
  bc1.width = bc1.height = 16;
  bc1.mipCount = 5;
  bc1.texels.assign(rmtest::Bc1ChainBytes(16, 16, 5), 0x5a);
  write("bc1-chain", 0x80, bc1);
  write("bc1-chain-max8", 3, bc1);
  DdsBuilder cube = bc1;
  cube.caps2 = 0xfe00;
  cube.mipCount = 1;
  cube.texels.assign(rmtest::Bc1ChainBytes(16, 16, 1) * 6, 0x33);
  write("cube", 0x80, cube);
  DdsBuilder rgba;
  rgba.pfFlags = 0x41;
  rgba.bitCount = 32;
  rgba.masks[0] = 0xff0000, rgba.masks[1] = 0xff00, rgba.masks[2] = 0xff, rgba.masks[3] = 0xff000000;
  rgba.width = 8, rgba.height = 4, rgba.mipCount = 2;
  rgba.texels.assign(8 * 4 * 4 + 4 * 2 * 4, 7);
  write("bgra-masks", 0x80, rgba);
  DdsBuilder volume;
  volume.dx10 = true;
  volume.dxgiFormat = 28;
  volume.dimension = 4;
  volume.flags |= 0x800000;
  volume.width = volume.height = volume.depth = 4;
  volume.mipCount = 2;
  volume.texels.assign(4 * 4 * 4 * 4 + 2 * 2 * 2 * 4, 1);
  write("volume-dx10", 0x80, volume);
  DdsBuilder line;
  line.dx10 = true;
  line.dxgiFormat = 61;
  line.dimension = 2;
  line.height = 1;
  line.width = 16;
  line.arraySize = 3;
  line.texels.assign(16 * 3, 2);
  write("line-array-dx10", 0x80, line);
  DdsBuilder cubes = bc1;
  cubes.dx10 = true;
  cubes.dxgiFormat = 71;
  cubes.miscFlags = 4;
  cubes.arraySize = 2;
  cubes.mipCount = 1;
  cubes.texels.assign(rmtest::Bc1ChainBytes(16, 16, 1) * 12, 9);
  write("cube-array-dx10", 0x80, cubes);
  Write("ddstexture", "repro-volume-depth-zero", Repro("dds-volume-depth-zero.fuzz"));
}

void Descriptions() {
  auto gtx = [](std::initializer_list<const char*> lines) {
    std::string s = "GTX!";
    bool first = true;
    for (const char* l : lines) s += (first ? "" : "\r\n") + std::string(l), first = false;
    return s;
  };
  Write("gtx", "single", gtx({"GIMAGE_8888", "c/q.gtx"}));
  Write("gtx", "pair-l8a8", gtx({"GIMAGE_L8A8", "c/l8.gtx", "c/l2.gtx"}));
  Write("gtx", "pair-8888", gtx({"GIMAGE_8888 0.5", "quality=Low", "sRGB", "c/c888.gtx", "c/l8.gtx"}));
  Write("gtx", "levels", gtx({"GIMAGE_L8", "numlevels=3", "c/l8.gtx", "c/l2.gtx", "c/l1.gtx"}));
  Write("gtx", "bump", gtx({"GIMAGE_BUMPU8V8L8", "c/q.gtx", "c/l8.gtx"}));
  Write("gtx", "normal-dds", gtx({"GIMAGE_DDS_xGxR", "c/q.gtx"}));
  Write("gtx", "dds-component", gtx({"GIMAGE_DDS", "c/n.dds"}));
  Write("gtx", "png-component", gtx({"GIMAGE_888", "overlayblend=0.5", "c/rgb.png", "c/rgb.png"}));
  Write("gtx", "self", gtx({"GIMAGE_8888", "fuzz.gtx"}));
  Write("gtx", "repro-gtx-overlay-amount.gtx", Repro("gtx-overlay-amount.gtx"));
  using kesfuzz::Kr4d;
  Write("gtx", "kr4d-raw", Kr4d(1, 2, 1, GIMAGE_565, {1, 2, 3, 4}));
  Write("gtx", "kr4d-rle", Kr4d(2, 2, 3, GIMAGE_L8, {0x02, 7, 8, 9, 0x82, 5}));
  Write("gtx", "kr4d-palette", Kr4d(1, 2, 1, GIMAGE_8bit, {1, 0}, {1, 2, 3, 4, 5, 6}));
  Write("gtx", "kr4d-8888", Kr4d(1, 1, 1, GIMAGE_8888, {1, 2, 3, 4}));
  // Every way of building: bump maps from luminance, from texels and from a
  // two-byte description; normal maps from a DDS chain (the "xGxR" DDS the
  // driver takes, and plain texels with their z); arrays whose second
  // component loads or does not; the combine's cases; the refusals.
  Write("gtx", "bump8-l8", gtx({"GIMAGE_BUMPU8V8", "c/l8.gtx"}));
  Write("gtx", "bump8-grey", gtx({"GIMAGE_BUMPU8V8", "c/n.dds"}));
  Write("gtx", "bump16-l8a8", gtx({"GIMAGE_BUMPU5V5L6", "c/la.gtx"}));
  Write("gtx", "bump16-pair", gtx({"GIMAGE_BUMPU8V8L8", "c/q.gtx", "c/c888.gtx"}));
  Write("gtx", "bump16-sizes", gtx({"GIMAGE_BUMPU8V8L8", "c/q.gtx", "c/n.dds"}));
  Write("gtx", "normal-bc5-dds", gtx({"GIMAGE_DDS", "deswizzlenormal_BC5", "c/n3.dds"}));
  Write("gtx", "normal-bc5-888", gtx({"GIMAGE_888", "deswizzlenormal_BC5", "c/n3.dds"}));
  Write("gtx", "normal-deswizzle", gtx({"GIMAGE_888", "sRGB", "deswizzlenormal", "numlevels=2", "c/n3.dds"}));
  Write("gtx", "normal-one-level", gtx({"GIMAGE_888", "c/n.dds"}));
  Write("gtx", "normal-not-dds", gtx({"GIMAGE_DDS", "deswizzlenormal_BC5", "c/q.gtx"}));
  Write("gtx", "array", gtx({"GIMAGE_ARRAY 2", "c/q.gtx", "c/la.gtx"}));
  Write("gtx", "array-missing", gtx({"GIMAGE_ARRAY", "c/l8.gtx", "c/none.png"}));
  Write("gtx", "ktx-combine", gtx({"GIMAGE_KTX", "c/q.gtx", "c/q.gtx"}));
  Write("gtx", "combine-888-8888", gtx({"GIMAGE_8888", "c/c888.gtx", "c/q.gtx"}));
  Write("gtx", "combine-l8-888", gtx({"GIMAGE_8888", "c/l2.gtx", "c/c888.gtx"}));
  Write("gtx", "combine-l8-sizes", gtx({"GIMAGE_8888", "numlevels=2", "c/l8.gtx", "c/l2.gtx"}));
  Write("gtx", "overlay-huge", gtx({"GIMAGE_8888", "overlayblend=1e30", "c/q.gtx", "c/rgb.png"}));
  Write("gtx", "series-888", gtx({"GIMAGE_888", "numlevels=3", "c/q.gtx", "c/l1.gtx"}));
  Write("gtx", "series-short", gtx({"GIMAGE_L8", "numlevels=4", "c/l8.gtx", "c/l2.gtx"}));
  Write("gtx", "pvr-container", gtx({"GIMAGE_PVR", "c/t.pvr"}));
  Write("gtx", "pvr-texels", gtx({"GIMAGE_888", "c/t.pvr"}));
  Write("gtx", "normal-unknown-compression", gtx({"GIMAGE_DDS", "deswizzlenormal_BC5", "c/u.dds"}));
  Write("gtx", "pair-l8a8-dds", gtx({"GIMAGE_L8A8", "c/n.dds", "c/l8.gtx"}));
  Write("gtx", "kr4d-4bit-raw", Kr4d(1, 4, 2, GIMAGE_4bit, {0x12, 0x34, 0x56, 0x78}));
  Write("gtx", "kr4d-4bit-rle", Kr4d(2, 4, 2, GIMAGE_4bit, {0x83, 0x12}));
  Write("gtx", "kr4d-l8a8", Kr4d(1, 2, 1, GIMAGE_L8A8, {1, 2, 3, 4}));
  Write("gtx", "kr4d-unknown", Kr4d(1, 2, 1, 20, {1, 2}));
  std::string longPalette = Kr4d(1, 2, 1, GIMAGE_8bit, {1, 0}, {1, 2, 3});
  longPalette[20] = static_cast<char>(0xE8), longPalette[21] = 3;  // 1000 entries, one there
  Write("gtx", "kr4d-palette-short", longPalette);
  // Descriptions naming themselves over a header that declares the largest
  // image: the texels one load makes are held to a pair of the largest
  // images, so the third is refused and ends the load. A pair of them, and
  // a level series of one level that names itself next, sit just under
  // the budget, a name or a digit away from passing it.
  Write("gtx", "nested-arrays-over-the-largest", gtx({"GIMAGE_ARRAY", "c/big.gtx", "fuzz.gtx"}));
  Write("gtx", "nested-combines-over-the-largest", gtx({"GIMAGE_8888", "c/big.gtx", "fuzz.gtx"}));
  Write("gtx", "pair-of-the-largest", gtx({"GIMAGE_ARRAY", "c/big.gtx", "c/big.gtx"}));
  Write("gtx", "one-level-of-the-largest", gtx({"GIMAGE_L8", "numlevels=1", "c/big.gtx", "fuzz.gtx"}));
}

// ---- collision models, envelopes, command files, word lists ----

void Models() {
  const obbtest::Fixture tetra =
      obbtest::TreeOver({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}});
  Write("obb", "tetrahedron", Str(tetra.Bytes()));
  Write("obb", "triangle", Str(obbtest::TreeOver({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}).Bytes()));
  obbtest::Fixture empty;
  empty.volume = 2;
  Write("obb", "no-faces", Str(empty.Bytes()));
  // The reader's refusals: a node naming itself, a face past the vertices.
  obbtest::Fixture loop = obbtest::TreeOver({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  loop.nodes[0].a = 0;
  Write("obb", "node-loop", Str(loop.Bytes()));
  // The collision corrections' cases: small and thin faces that keep their
  // normals, and three corners in a row that have none.
  struct Face {
    const char* name;
    Float3 a, b, c;
  };
  const Face faces[] = {
      {"repro-face-edges-1e-4", {0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}},
      {"repro-face-edges-1e-5-off-origin", {5, 5, 5}, {5 + 1e-5f, 5, 5}, {5, 5, 5 + 1e-5f}},
      {"repro-face-sliver", {0, 0, 0}, {2, 0, 0}, {1, 2e-5f, 0}},
      {"repro-face-in-a-row", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
  };
  for (const Face& f : faces) Write("obb", f.name, Str(obbtest::TreeOver({f.a, f.b, f.c}, {{0, 1, 2}}).Bytes()));
  obbtest::Fixture badFace = tetra;
  badFace.faces[2] = {0, 9, 1};
  Write("obb", "face-out-of-range", Str(badFace.Bytes()));
}

void TextFormats() {
  Write("envelope", "dren-linear-repeat", "DREN\r\n1\n2\n0\n1\n0\n0\n0 0 0 0 0\n1\n1 0 0 0 0\nEnd 1\n");
  Write("envelope", "lwmo-hermite",
        "LWMO\n1\n3\n4\n0 10 -1\n0 0 0 0 0\n1 20 -2\n1 0 0 0 0\n2 40 -3\n2 0 0 0 0\n4 10 -9\n3 0 0.5 -0.5 0.25\n");
  Write("envelope", "lwen-v2", "LWEN\n2\n1\n2\n5 0 1 0 0 0\n9 2 1\n");
  Write("envelope", "oscillate", "DREN\n1\n3\n-1\n2\n0.5\n0\n0 1 0 0 0\n2\n1 1 0 0 0\n5\n3 1 0 0 0\nEnd 3\n");

  Write(
      "commandfile", "aliases",
      "# bindings and aliases\nalias go \"tick; +axis 5\"\nalias twice \"go;go\"\ntwice\ntick a b \"c d\"\n+axis -1\n");
  Write("commandfile", "long-line", "tick " + std::string(300, 'x') + ";tick\n");
  Write("commandfile", "repro-alias-runs-itself.cfg", Repro("alias-runs-itself.cfg"));
  // A line the reader takes whole whose saved form, quoted, would not be.
  Write("commandfile", "alias-saved-too-long", "alias a " + std::string(246, 'x') + "\n");

  Write("cvars", "numbers", "fov 80\nupdate_k -2.5e1x\nsnd_volume .5\nconvergence 42\nhailmsg Hello there\n");
  Write("cvars", "not-finite", "fov nan\nupdate_k -inf\nsnd_vel 1e999\nrHUDxscale 1e39\nrSceneLODBias 0x10\n");
  Write("cvars", "setters", "rDoSpaceJunk 7\nsnd_mixahead 10\noculusuiwidth 100\nfilterhelpmsgs -1\nsFriendlyFire 1\n");
  // A text whose saved "set" line would pass what the reader takes whole.
  Write("cvars", "text-saved-too-long", "hailmsg " + std::string(250, 'y'));

  auto lists = [](const std::string& bad, const std::string& good, const std::string& text) {
    return LE16(static_cast<uint32_t>(bad.size())) + bad + LE16(static_cast<uint32_t>(good.size())) + good + text;
  };
  Write("chatfilter", "lists", lists("darn\r\nheck\nblast\n", "hecko\nblastoff\n", "darn it, hecko, what the heck!"));
  Write("chatfilter", "case-and-overlap", lists("ab\nabc\nb\n", "abcd\n", "xABCDx abc ab b AB"));
}

// ---- effects definition files ----

// Files for one run of the effects target: their count, then each text
// behind its 16-bit length.
std::string EffectsInput(const std::vector<std::string>& files) {
  std::string out(1, static_cast<char>(files.size() - 1));
  for (const std::string& text : files) out += LE16(static_cast<uint32_t>(text.size())) + text;
  return out;
}

// One file whose length word reaches past its end: whatever the search
// inserts in the text stays in the file.
std::string GrowingEffectsInput(const std::string& text) { return std::string(1, '\0') + LE16(0xFFFF) + text; }

void EffectsFiles() {
  Write("fxinfo", "effect-and-parts",
        EffectsInput({"# an effect\nEffect \"e\" { FXMat \"m\" { A = \"1\" ; } FXEmitterPlanar { PPS = \"10\" ; } }\n"
                      "Explosion \"boom\" { FXEmitterExplosion { PGroup = \"sparks\" ; } FXMat { Glow = \"0.5\" ; } }\n"
                      "FXPGroupSprite \"sparks\" { Material = \"m\" ; }\n"}));
  Write("fxinfo", "parents-and-repeats",
        EffectsInput({"FXMat \"a\" { X = \"1\" ; Z = \"9\" ; }\nFXMat \"b\" : \"a\" { X = \"2\" ; Y = \"3\" ; }\n",
                      "FXMat \"c\" { X = \"1\" ; X = \"2\" ; E = \"\" ; }\n"}));
  Write("fxinfo", "lists-and-background",
        EffectsInput({"TextureList \"t\" { - \"a.png b.png\" ; - \"x , y\" ; }\nInfoList \"i\" { }\n"
                      "Background \"sky\" { a = \"1\" ; a = \"2\" ; - stars { n = \"5\" ; n = \"6\" ; } }\n"}));
  Write("fxinfo", "materials",
        EffectsInput({"TextureList \"frames\" { - \"a.png\" ; - \"b.png\" ; - \"\" ; }\n"
                      "InfoList \"chain\" { - \"nothing\" ; - \"fast\" ; - \"safe\" ; }\n"
                      "Effect \"fast\" { FXMat { PixelProgram = \"bad\" ; } }\n"
                      "Effect \"safe\" { FXMat { PixelProgram = \"p\" ; VertexProgram = \"v\" ; Texture = \"/Base\" ;\n"
                      "  Illum = \"_level\" ; PP_tint = \"1 0 0\" ; PP_gain = \"_glow\" ; UseTFACTOR = \"true\" ; }\n"
                      "  FXMat { scroll = \"0.5 0 0\" ; rotate = \"1\" ; scale = \"2 2\" ; Glow = \"0.5\" ; } }\n"
                      "FXMat \"tech\" { Techniques = \"chain\" ; Base = \"a.png\" ; SpecularColor = \"1 0 0\" ; }\n"
                      "FXMat \"anim\" { TextureAnim = \"frames\" ; TextureAnimRate = \"10\" ; Blend = \"oneone\" ;\n"
                      "  RGBInitial = \"1 0 0\" ; RGBPeak = \"0 1 0\" ; AlphaFinal = \"0\" ; PeakTime = \"1\" ;\n"
                      "  FinalTime = \"3\" ; FadeType = \"2\" ; AlphaTest = \"0.5\" ; Filter = \"Anisotropic\" ; }\n"
                      "FXMat \"env\" { Envelope = \"e.env\" ; RGBInitial = \"1 1 0\" ; Ambient = \"0.5\" ; }\n"
                      "FXMat \"plain\" { Texture = \"a.png\" ; BumpTexture = \"b.png\" ; Factor = \"_flow\" ;\n"
                      "  scroll.x = \"_flow\" ; ClampUVW = \"true\" ; ZEnable = \"false\" ; }\n"
                      "FXMat \"lost\" { Techniques = \"none\" ; }\n"}));
  // The session's cached lists: images and textures named twice (once in
  // other case), missing, empty and with flags beyond 32 bits; an object
  // whose mesh file is missing.
  Write("fxinfo", "cached-lists",
        EffectsInput({"InfoList \"CachedImages\" { - \"a.png\" ; - \"A.PNG\" ; - \"missing.png\" ; - \"\" ; }\n"
                      "InfoList \"CachedTextures\" { - \"a.png 5\" ; - \"b.png\" ; - \"b.png -99999999999\" ;\n"
                      "  - \"missing.png 1\" ; }\n"
                      "InfoList \"CachedObjects\" { - \"hull.dfs hull\" ; - \"\" ; }\n"
                      "FXMat \"m\" { Texture = \"b.png\" ; }\n"}));
  Write("fxinfo", "error-then-more",
        EffectsInput({"FXMat \"ok\" { }\n", "TextureList \"t\" { - \"a\" \"b\" ; }\nnext line\n", "FXMat \"late\" { }\n"}));
  Write("fxinfo", "placed-effects",
        EffectsInput({"FXMat \"glow\" { Texture = \"a.png\" ; Blend = \"oneone\" ; RGBInitial = \"1 0 0\" ; }\n"
                      "FXPGroupSprite \"sparks\" { Material = \"glow\" ; MatAgeScale = \"2\" ; Scale = \"1.5\" ;\n"
                      "  SizeInitial = \"1\" ; SizePeak = \"4\" ; SizeFinal = \"0\" ; PeakTime = \"0.1\" ;\n"
                      "  FinalTime = \"0.25\" ; ScaleType = \"3\" ; VelocityDamper = \"1\" ;\n"
                      "  LightColor = \"1 0.5\" ; LightScale = \"2\" ; }\n"
                      "FXPGroupSprite \"puffs\" { Envelope = \"e.env\" ; Material = \"missing\" ; }\n"
                      "FXEmitterPlanar \"ring\" { PGroup = \"puffs\" ; MinRadius = \"2\" ; }\n"
                      "Effect \"fanned\" { FXEmitterExplosion { PGroup = \"sparks puffs nobody\" ; PPS = \"20\" ; PPSMax = \"40\" ;\n"
                      "  Duration = \"0.2\" ; Delay = \"0.05\" ; MinSpeed = \"-5\" ; MaxSpeed = \"5\" ;\n"
                      "  MinAngle = \"10\" ; MaxAngle = \"90\" ; ParticleAgeRate = \"0.5\" ; MinOffset = \"1\" ;\n"
                      "  MaxOffset = \"2\" ; Deviation = \"0.3\" ; DegradationOverride = \"true\" ;\n"
                      "  UseParentVelocity = \"1\" ; Scale = \"2\" ; } FXEmitterPlanar { PPS = \"1e9\" ; } }\n"
                      "Explosion \"blast\" { FXMat { QualityShutoff = \"1\" ; }\n"
                      "  FXEmitterExplosion { PGroup = \"sparks\" ; PPS = \"7.5\" ; Converge = \"-0.5\" ; }\n"
                      "  FXEmitterPlanar { PGroup = \"puffs sparks\" ; PPS = \"0\" ; PPSMax = \"30\" ;\n"
                      "    Duration = \"-1\" ; MinRadius = \"1\" ; MaxRadius = \"3\" ; MinSpeed = \"2\" ;\n"
                      "    MinOffset = \"0.5\" ; ParticleAgeRate = \"1\" ; } }\n"
                      "Effect \"steady\" { FXEmitterPlanar { PGroup = \"sparks\" ; PPS = \"10\" ; Duration = \"-1\" ; } }\n"}));
  Write("fxinfo", "particle-kinds",
        EffectsInput({"FXMat \"glow\" { Texture = \"a.png\" ; Blend = \"oneone\" ; }\n"
                      "ObjectList \"rocks\" { - \"rock rock.gaf\" ; - \"pebble\" ; }\n"
                      "InfoList \"bursts\" { - \"burst\" ; - \"nobody\" ; }\n"
                      "FXPGroupSphere \"balls\" { Material = \"glow\" ; Detail = \"2\" ; SizeInitial = \"1\" ;\n"
                      "  SizePeak = \"3\" ; PeakTime = \"0.1\" ; FinalTime = \"0.3\" ; MinAngularVelocity = \"1 0\" ;\n"
                      "  MaxAngularVelocity = \"2 1 1\" ; Rotation = \"0 1.5\" ; ScaleType = \"1\" ; }\n"
                      "FXPGroupTexturedLine \"streaks\" { Material = \"glow\" ; SizeInitial = \"0.2\" ;\n"
                      "  Envelope = \"e.env\" ; VelocityDamper = \"2\" ; }\n"
                      "FXPGroupMeshObject \"debris\" { ObjectList = \"rocks\" ; MaxAngularVelocity = \"3\" ;\n"
                      "  FinalTime = \"0.2\" ; }\n"
                      "FXPGroupEmitter \"carriers\" { EmitterName = \"bursts\" ; FinalTime = \"0.25\" ; }\n"
                      "FXPGroupEmitter \"loop\" { EmitterName = \"loops\" ; }\n"
                      "FXPGroupCylinder \"beams\" { Material = \"glow\" ; LengthInitial = \"4\" ; Radius2Final = \"0\" ;\n"
                      "  LightScale = \"1\" ; LightColor = \"0 1 0\" ; FinalTime = \"0.3\" ; }\n"
                      "FXPGroupCylinder \"tubes\" { Envelope = \"e.env\" ; Material = \"glow\" ; }\n"
                      "FXPGroupPlane \"cards\" { Material = \"glow\" ; Rotation = \"1 1 1\" ; Detail = \"-1\" ; }\n"
                      "FXEmitterExplosion \"burst\" { PGroup = \"balls streaks\" ; PPS = \"3\" ; Duration = \"0\" ; }\n"
                      "FXEmitterExplosion \"loops\" { PGroup = \"loop\" ; PPS = \"4\" ; Duration = \"-1\" ; }\n"
                      "Effect \"kinds\" { FXEmitterExplosion {\n"
                      "  PGroup = \"balls streaks debris carriers loop beams tubes cards\" ;\n"
                      "  PPS = \"20\" ; PPSMax = \"20\" ; Duration = \"-1\" ; MinSpeed = \"1\" ; } }\n"}));
  Write("fxinfo", "compound-and-continuous",
        EffectsInput({"FXMat \"trailmat\" { Texture = \"a.png\" ; }\n"
                      "FXContinuousFlare \"glow\" { Texture = \"b.png\" ; Size = \"3\" ; FlickerRate = \"0.5\" ;\n"
                      "  RGB = \"1 0.5\" ; AlphaEnvelope = \"e.env\" ; Directional = \"1\" ; LightScale = \"2\" ;\n"
                      "  LightColor = \"1 1 0\" ; CameraOffset = \"1\" ; Ramptime = \"0\" ; NoGlowPass = \"2\" ; }\n"
                      "FXContinuousTrail \"smoke\" { RGB = \"0.5 0.5 0.5 0.5\" ; TRAIL_FADEOUT = \"0\" ; NumPerSec = \"1e9\" ; }\n"
                      "FXContinuousTexLine \"jet\" { Length = \"4\" ; Width = \"0\" ; RenderList = \"1\" ; }\n"
                      "FXEmitterMultiEvent \"later\" { EventName = \"glow\" ; Delay = \"0.1\" ; Scale = \"2\" ; }\n"
                      "FXEmitterMultiEvent \"loop\" { EventName = \"loop\" ; }\n"
                      "FXEmitterEvent \"inner\" { EventName = \"lights\" ; Delay = \"0.05\" ; }\n"
                      "FXEmitterTrail \"streak\" { Material = \"trailmat\" ; PPS = \"20\" ; FinalTime = \"0.1\" ; }\n"
                      "Effect \"lights\" { FXContinuousFlare { Size = \"1\" ; } FXContinuousTexLine { } }\n"
                      "Effect \"all\" { FXEmitterMultiEvent { EventName = \"later\" ; }\n"
                      "  FXEmitterEvent { EventName = \"all\" ; } FXEmitterTrail { Material = \"trailmat\" ; PPS = \"0\" ; }\n"
                      "  FXContinuousTrail { Lifespan = \"0.1\" ; } FXEmitterEvent { EventName = \"inner\" ; } }\n"}));
  // An effect whose event emitters name it six times: 9,330 emitters an
  // event within the depth bound, unless a build is held to its limit.
  std::string many = "Effect \"many\" {\n";
  for (int i = 0; i < 6; ++i) many += "  FXEmitterEvent { EventName = \"many\" ; }\n";
  Write("fxinfo", "effect-naming-itself-six-times", EffectsInput({many + "}\n"}));
  // Five times: 3,905 emitters, just under what one build makes; one more
  // emitter anywhere in the effect passes it.
  std::string five = "Effect \"many\" {\n";
  for (int i = 0; i < 5; ++i) five += "  FXEmitterEvent { EventName = \"many\" ; }\n";
  Write("fxinfo", "effect-naming-itself-five-times", GrowingEffectsInput(five + "}\n"));
  // An emitter group whose particles each carry an event: every particle's
  // event is built anew, and the live particles of the group share what one
  // build makes. Large events meet it with the third particle; pairs of
  // glows fed 500 at a time, by the effect and its copy, sit just under it.
  const auto carriers = [](const char* rate) {
    return std::string(
               "FXPGroupEmitter \"carriers\" { EmitterName = \"carried\" ; FinalTime = \"10\" ; }\n"
               "Effect \"feed\" { FXEmitterExplosion { PGroup = \"carriers\" ; PPS = \"") +
           rate + "\" ; Duration = \"0\" ; } }\n";
  };
  Write("fxinfo", "emitter-group-of-large-events",
        GrowingEffectsInput(many + "}\nFXEmitterEvent \"carried\" { EventName = \"many\" ; }\n" + carriers("3")));
  Write("fxinfo", "emitter-group-near-its-budget",
        GrowingEffectsInput("Effect \"glow\" { FXContinuousFlare { Size = \"1\" ; } }\n"
                            "Effect \"pair\" { FXEmitterEvent { EventName = \"glow\" ; } "
                            "FXEmitterEvent { EventName = \"glow\" ; } }\n"
                            "FXEmitterEvent \"carried\" { EventName = \"pair\" ; }\n" +
                            carriers("500")));
  // Six groups of large events fed by one effect: all the groups' particles
  // share one budget, which six budgets of their own would pass.
  {
    std::string groups = "FXEmitterEvent \"carried\" { EventName = \"many\" ; }\nEffect \"feed\" {";
    std::string definitions;
    for (int i = 0; i < 6; ++i) {
      const std::string group = "carriers" + std::to_string(i);
      definitions += "FXPGroupEmitter \"" + group + "\" { EmitterName = \"carried\" ; FinalTime = \"10\" ; }\n";
      groups += " FXEmitterExplosion { PGroup = \"" + group + "\" ; PPS = \"3\" ; Duration = \"0\" ; }";
    }
    Write("fxinfo", "emitter-groups-sharing-one-budget", GrowingEffectsInput(many + "}\n" + definitions + groups + " }\n"));
  }
  Write("fxinfo", "bad-parts",
        EffectsInput({"Effect \"boom\" {\n  FXEmitterPlanar {\n    PPS = 10 ;\n  }\n}\n",
                      "FXBogus \"x\" { }\n", "FXMat \"b\" : \"nobody\" { }\n",
                      "FXMat \"" + std::string(300, 'w') + "\" { }\n"}));
}

// Mesh sub-objects for the effect-marker target: their count, then each
// one's type byte, name and description behind 16-bit lengths.
std::string MeshMarkers(const std::vector<std::tuple<int, std::string, std::string>>& subs) {
  std::string out(1, static_cast<char>(subs.size()));
  for (const auto& [type, name, text] : subs)
    out += std::string(1, static_cast<char>(type)) + LE16(static_cast<uint32_t>(name.size())) + name +
           LE16(static_cast<uint32_t>(text.size())) + text;
  return out;
}

void MeshEffectMarkers() {
  Write("meshfx", "markers",
        MeshMarkers({{0, "exhaust", "Type = 4 ; Effect = sparks ; Scale = 2 ; TimeOffset = 0.5 ; TimeOffset = 0.5 ;"},
                     {0, "nozzle", "Type = 4 ;"},
                     {0, "light", "Effect = sparks ;"},
                     {0, "glued", "Type=4 ;"},
                     {1, "hull", "Type = 4 ;"},
                     {0, "digits", "12 Type = 4 ;"},
                     {0, "other", "Type\t=\t2\r\nIndex = 3 ; junk ; Effect = nozzle"}}));
  Write("meshfx", "long-name", MeshMarkers({{0, "x", "Type = 4 ; Effect = " + std::string(600, 'w') + " ;"}}));
  // Markers naming an effect of more emitters than one build makes: the
  // object's effects are one build.
  Write("meshfx", "markers-of-a-large-effect",
        MeshMarkers({{0, "a", "Type = 4 ; Effect = many ;"}, {4, "b", "Type = 4 ; Effect = many ;"}}));
}

// ---- message coding and the game-protocol client ----

std::string Stream(const std::function<void(EncodeBuffer&)>& write) { return kesfuzz::Payload(write); }

void MessageCoding() {
  // A script (op, context, parameter) per read, then the last byte's bits, then
  // the stream those reads decode.
  std::string script;
  auto op = [&](int kind, int context, int parameter) {
    script += static_cast<char>(kind);
    script += static_cast<char>(context);
    script += static_cast<char>(parameter);
  };
  EventBuf inner;
  inner.PutString("inner", 5);
  inner.FinishWrite();
  const std::string stream = Stream([&](EncodeBuffer& s) {
    s.PutBit(1), op(0, 0, 0);
    s.PutByte(200, 3), op(1, 3, 0);
    s.PutShort(40000, 7), op(2, 7, 0);
    s.PutInt(0xDEADBEEF, 0), op(3, 0, 0);
    s.PutFloat(-2.5f, 16), op(4, 16, 0);
    s.PutString("hello", 5), op(5, 5, 1);
    s.PutString("again", 5), op(6, 5, 0);
    s.PutPacket(inner, 13), op(7, 13, 0);
    s.PutPacket(inner, 12), op(8, 12, 0);
    s.PutPacket(inner, 15), op(9, 0, 0);
    s.PutTruncatedFloat(1.75f, 20, 10, true), op(10 | 16, 20, 10);
    s.PutUnitVector(0.6f, 0.8f, 0.0f, 21, 8), op(11, 21, 8);
    s.PutVector(3, 4, 5, 22, 23, 12, 8), op(12, 22, 12);
    s.PutQuaternion(0, 0, 0.7071f, 0.7071f, 24, 9), op(13, 24, 9);
    s.PutFloat(7.25f, 18), op(14, 18, 0);
  });
  Write("msgcoding", "every-kind", std::string(1, static_cast<char>(script.size() / 3)) + script + '\0' + stream);
  std::string everyContext;
  std::string ctxScript;
  const std::string bytes = Stream([&](EncodeBuffer& s) {
    for (int c = 0; c < 31; ++c) {
      s.PutShort(static_cast<uint32_t>(c * 2111), c);
      ctxScript += '\x02';
      ctxScript += static_cast<char>(c);
      ctxScript += '\0';
    }
  });
  Write("msgcoding", "every-context", std::string(1, 31) + ctxScript + '\0' + bytes);
  // Reads that fail: contexts that do not exist (31, 32, and a float's
  // second context past 30), then every kind read again once the stream is
  // used up, after bits that cross a byte.
  script.clear();
  const std::string shortStream = Stream([&](EncodeBuffer& s) {
    for (int i = 0; i < 9; ++i) s.PutBit(i & 1), op(0, 0, 0);
    s.PutByte(77, 1), op(1, 1, 0);
  });
  op(1, 31, 0), op(1, 32, 0), op(2, 31, 0), op(3, 32, 0), op(4, 30, 0), op(5, 31, 8), op(14, 30, 0);
  for (int kind = 0; kind < 16; ++kind) op(kind, kind == 9 ? 0 : 5 + kind, 9);
  Write("msgcoding", "past-the-end",
        std::string(1, static_cast<char>(script.size() / 3)) + script + '\0' + shortStream);

  // Nested embedded streams for the buffer target (outer counts in context 12).
  EventBuf leaf;
  leaf.PutString("leaf", 5);
  leaf.FinishWrite();
  EventBuf middle;
  middle.PutPacket(leaf, 13);
  middle.PutPacket(leaf, 13);
  middle.FinishWrite();
  Write("msgbuffer", "nested", std::string(1, 12) + Stream([&](EncodeBuffer& s) {
                                 s.PutPacket(middle, 12);
                                 s.PutPacket(leaf, 12);
                               }));
  EventBuf empty;
  empty.FinishWrite();
  Write("msgbuffer", "empty-streams", std::string(1, 3) + Stream([&](EncodeBuffer& s) {
                                        for (int i = 0; i < 4; ++i) s.PutPacket(empty, 3);
                                      }));
}

void Login() {
  using kesfuzz::ChallengePayload;
  using kesfuzz::Framed;
  using kesfuzz::VerdictPayload;
  Write("login", "accepted", Framed({ChallengePayload("$2y$04$abcdefghijklmnopqrstuu"), VerdictPayload(true, "hi")}));
  Write("login", "eight-byte-challenge", Framed({ChallengePayload(nullptr), VerdictPayload(true, "welcome")}));
  Write("login", "refused", Framed({ChallengePayload(nullptr), VerdictPayload(false, "no such pilot")}));
  Write("login", "wait", Framed({ChallengePayload(nullptr), kesfuzz::Payload([](EncodeBuffer& p) {
                                   kesfuzz::PutLoginReply(p, [](EncodeBuffer& r) {
                                     r.PutBit(0), r.PutString("queue", 5), r.PutInt(30, 0), r.PutInt(2, 0);
                                     r.PutString("you are 2nd", 5);
                                   });
                                 })}));
  Write("login", "version-mismatch", Framed({kesfuzz::Payload([](EncodeBuffer& p) {
          kesfuzz::PutLoginReply(p, [](EncodeBuffer& r) { r.PutBit(0); });
        })}));
  // The network client's reproducers: settings a server could use to stall
  // the client for days or take gigabytes.
  const char* const settings[] = {
      "$2y$31$abcdefghijklmnopqrstuu",       "$2y$15$abcdefghijklmnopqrstuu", "$2x$05$abcdefghijklmnopqrstuu",
      "$7$DU..../....2Q9obwLhin8qvQl6sisAO", "$y$j9T$F5Jx5fExrKuJdUSPCx5S91", "_J9..abcd",
      "$6$rounds=999999999$saltsalt",
  };
  int n = 0;
  for (const char* s : settings)
    Write("login", "repro-setting-" + std::to_string(n++), Framed({ChallengePayload(s), VerdictPayload(true, "")}));
  // The reactor between the steps: a timer pass after the credentials went
  // out, then the verdict; a server that never answers the version (the
  // step's deadline) or goes silent (the transport's limit); a wait ended
  // by silence.
  using kesfuzz::TickStep;
  Write("login", "ticks-between",
        Framed({ChallengePayload(nullptr)}) + TickStep(300) + Framed({VerdictPayload(true, "late")}) + TickStep(300));
  Write("login", "no-challenge", TickStep(250) + TickStep(61000));
  Write("login", "no-verdict", Framed({ChallengePayload(nullptr)}) + TickStep(30000) + TickStep(31000));
  Write("login", "silent-wait", Framed({ChallengePayload(nullptr), kesfuzz::Payload([](EncodeBuffer& p) {
                                         kesfuzz::PutLoginReply(p, [](EncodeBuffer& r) {
                                           r.PutBit(0), r.PutString("queue", 5), r.PutInt(30, 0), r.PutInt(2, 0);
                                         });
                                       })}) +
                                    TickStep(61000) + TickStep(61000));
}

// Session messages of every type, and the network client's fragment reproducers.
void Session() {
  using kesfuzz::Framed;
  using kesfuzz::Payload;
  EventBuf data;
  data.PutString("state", 5);
  data.FinishWrite();
  Write("session", "every-message", Framed({Payload([&](EncodeBuffer& p) {
          p.PutByte(0, 1), p.PutShort(77, 7), p.PutPacket(data, 13);
          p.PutByte(1, 1), p.PutShort(3, 7), p.PutShort(10, 8), p.PutShort(5, 10), p.PutPacket(data, 12);
          p.PutByte(3, 1), p.PutShort(3, 7), p.PutShort(12, 8), p.PutPacket(data, 12);
          p.PutByte(2, 1), p.PutShort(3, 7), p.PutShort(11, 8);
          p.PutByte(5, 1), p.PutShort(9, 7), p.PutInt(0xDEADBEEF, 0), p.PutPacket(data, 12);
          p.PutByte(7, 1), p.PutShort(9, 7), p.PutPacket(data, 12);
          p.PutByte(6, 1), p.PutShort(9, 7);
          p.PutByte(8, 1), p.PutByte(42, 3), p.PutPacket(data, 15);
          p.PutByte(4, 1);
        })}));
  // A message in three pieces and its end, the end arriving first.
  EventBuf message;
  message.PutByte(0, 1), message.PutShort(66, 7);
  EventBuf payload;
  for (int i = 0; i < 120; ++i) payload.PutByte(static_cast<uint8_t>(i * 31 + 7), 0);
  payload.FinishWrite();
  message.PutPacket(payload, 13);
  message.FinishWrite();
  const int32_t bits = message.BitLength(), third = bits / 3;
  auto piece = [&](EncodeBuffer& p, int id, int index, int32_t from, int32_t count) {
    EventBuf part;
    part.PutBits(message, from, count);
    part.FinishWrite();
    p.PutByte(MSG_FRAGMENT, 1), p.PutByte(id, 0), p.PutShort(index, 0), p.PutPacket(part, 13);
  };
  auto end = [](EncodeBuffer& p, int id, int count) {
    p.PutByte(MSG_FRAGMENT, 1), p.PutByte(id, 0), p.PutShort(0, 0), p.PutShort(count, 0);
  };
  Write("session", "fragments-joined",
        Framed({Payload([&](EncodeBuffer& p) { end(p, 4, 3); }),
                Payload([&](EncodeBuffer& p) { piece(p, 4, 1, 0, third); }),
                Payload([&](EncodeBuffer& p) { piece(p, 4, 2, third, third); }),
                Payload([&](EncodeBuffer& p) { piece(p, 4, 3, 2 * third, bits - 2 * third); })}));
  // Reproducers: a flood of zero-bit pieces with ascending indices, repeated
  // ends, and large pieces of 16,300 bits.
  EventBuf none;
  none.FinishWrite();
  std::string flood;
  for (int d = 0; d < 8; ++d) {
    flood += Framed({Payload([&](EncodeBuffer& p) {
      for (int i = 0; i < 300; ++i)
        p.PutByte(MSG_FRAGMENT, 1), p.PutByte(9, 0), p.PutShort(1 + d * 300 + i, 0), p.PutPacket(none, 13);
    })});
  }
  Write("session", "repro-zero-bit-piece-flood", flood);
  std::string ends;
  for (int d = 0; d < 8; ++d)
    ends += Framed({Payload([&](EncodeBuffer& p) {
      for (int i = 0; i < 40; ++i) end(p, 9, 65535);
    })});
  Write("session", "repro-repeated-ends", ends);
  // The log flood: packets of three hundred ends of one set, each end after
  // the first of its set a repeat that the log once said line by line.
  std::string floodEnds;
  for (int d = 0; d < 3; ++d)
    floodEnds += Framed({Payload([&](EncodeBuffer& p) {
      for (int i = 0; i < 300; ++i) end(p, 200, 1);
    })});
  Write("session", "repro-log-flood-ends", floodEnds);
  // The log flood by rate: every packet repeats the same faults (a set
  // ended twice, an unknown type), a few bytes each; the connection's log
  // takes their lines once, not once a packet.
  std::string floodPackets;
  for (int d = 0; d < 60; ++d)
    floodPackets += Framed({Payload([&](EncodeBuffer& p) {
      for (int i = 0; i < 2; ++i) end(p, 201, 1);
      p.PutByte(200, 1);
    })});
  Write("session", "repro-log-flood-packets", floodPackets);
  EventBuf big;
  for (int i = 0; i < 16300 / 8 + 1; ++i) big.PutByte(static_cast<uint8_t>(i), 18);
  big.FinishWrite();
  std::string large;
  for (int d = 0; d < 3; ++d)
    large += Framed({Payload([&](EncodeBuffer& p) {
      EventBuf part;
      part.PutBits(big, 0, 16300);
      part.FinishWrite();
      p.PutByte(MSG_FRAGMENT, 1), p.PutByte(9 + d, 0), p.PutShort(1, 0), p.PutPacket(part, 13);
    })});
  Write("session", "repro-large-pieces", large);

  // Sending between received messages: a large event leaves in fragments
  // over several passes while a received set waits; then silence.
  using kesfuzz::SendStep;
  using kesfuzz::TickStep;
  Write("session", "send-fragments-while-receiving",
        SendStep(0x80000000u, SampleText(5000, 1)) + TickStep(16) +
            Framed({Payload([&](EncodeBuffer& p) { piece(p, 4, 1, 0, third); })}) + TickStep(300) +
            SendStep(0xC0000001u, "hi") + TickStep(300) + TickStep(300) +
            Framed({Payload([&](EncodeBuffer& p) { end(p, 4, 1); })}) + TickStep(61000));

  // The fragment target's datagrams start after the fragment type.
  Write("fragments", "joined",
        Framed({Payload([&](EncodeBuffer& p) { p.PutByte(4, 0), p.PutShort(0, 0), p.PutShort(2, 0); }),
                Payload([&](EncodeBuffer& p) {
                  EventBuf part;
                  part.PutBits(message, 0, third);
                  part.FinishWrite();
                  p.PutByte(4, 0), p.PutShort(1, 0), p.PutPacket(part, 13);
                }),
                Payload([&](EncodeBuffer& p) {
                  EventBuf part;
                  part.PutBits(message, third, bits - third);
                  part.FinishWrite();
                  p.PutByte(4, 0), p.PutShort(2, 0), p.PutPacket(part, 13);
                })}));
  Write("fragments", "repro-zero-bit-pieces", Framed({Payload([&](EncodeBuffer& p) {
          for (int i = 0; i < 200; ++i) {
            p.PutByte(7, 0), p.PutShort(1 + i, 0), p.PutPacket(none, 13);
            p.PutByte(MSG_FRAGMENT, 1);
          }
        })}));
  Write("fragments", "repro-repeated-ends", Framed({Payload([&](EncodeBuffer& p) {
          for (int i = 0; i < 50; ++i)
            p.PutByte(9, 0), p.PutShort(0, 0), p.PutShort(65535, 0), p.PutByte(MSG_FRAGMENT, 1);
        })}));
  Write("fragments", "repro-log-flood-ends", Framed({Payload([&](EncodeBuffer& p) {
          for (int i = 0; i < 300; ++i)
            p.PutByte(200, 0), p.PutShort(0, 0), p.PutShort(1, 0), p.PutByte(MSG_FRAGMENT, 1);
        })}));
  // The log flood by rate: each of many packets ends one set twice.
  std::string floodSets;
  for (int d = 0; d < 200; ++d)
    floodSets += Framed({Payload([&](EncodeBuffer& p) {
      p.PutByte(201, 0), p.PutShort(0, 0), p.PutShort(1, 0), p.PutByte(MSG_FRAGMENT, 1);
      p.PutByte(201, 0), p.PutShort(0, 0), p.PutShort(1, 0);
    })});
  Write("fragments", "repro-log-flood-packets", floodSets);
  Write("fragments", "pending-while-sending",
        Framed({Payload([&](EncodeBuffer& p) { p.PutByte(4, 0), p.PutShort(0, 0), p.PutShort(2, 0); })}) +
            SendStep(0x80000000u, SampleText(3000, 2)) + TickStep(16) + TickStep(300) + TickStep(300) +
            TickStep(300));
}

// The session held up inside its handlers (fuzz/sessionmodal.cpp). Frame
// bytes: 0 a rig step whose datagram is handed over, 1 read from the socket
// by a reactor pass (8: sent by a stranger), 2 read on the window's
// notification, 3 the innermost modal closed, 4 a tick, 5 the rig's server
// reads in a pass (12: on the window's notification), 6 the rig's poll asked.
// Behind every handler of a message a byte for how it holds the game up: 0
// not, 3 frames (8 * (n - 1) + 3 for n frames), 4 a popup, 5 a message box,
// 6 a disconnect, 7 a new login; the server reader's and the poll's handler
// first read whether they leave (1) or stay (0).
void SessionModal() {
  using kesfuzz::Framed;
  using kesfuzz::Payload;
  EventBuf state;
  state.PutString("state", 5);
  state.FinishWrite();
  // A datagram of adds of the serials, one message each.
  auto adds = [&](std::initializer_list<uint16_t> serials) {
    return Payload([&](EncodeBuffer& p) {
      for (uint16_t serial : serials)
        p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(3, 7), p.PutShort(serial, 8), p.PutShort(1, 10),
            p.PutPacket(state, 12);
    });
  };
  auto add = [&](uint16_t serial) { return adds({serial}); };
  // A datagram whose only message is the end, padded to size.
  auto filler = [](size_t size) {
    std::string d = Payload([](EncodeBuffer& p) { p.PutByte(MSG_END, 1); });
    return d + std::string(size > d.size() ? size - d.size() : 0, '\0');
  };
  const std::string handed(1, '\0'), read(1, '\1'), notified(1, '\2'), close(1, '\3'), poll(1, '\6');
  const std::string tick(1, static_cast<char>(4 + 7 * 2)), serverReads(1, '\5');
  // The same kinds with byte / 7 odd: a stranger sends; the window is told.
  const std::string fromStranger(1, static_cast<char>(1 + 7)), serverNotified(1, static_cast<char>(5 + 7));
  const std::string still(1, '\0'), popup(1, '\4'), message(1, '\5'), disconnect(1, '\6'), relogin(1, '\7');
  auto frames = [](int n) { return std::string(1, static_cast<char>(8 * (n - 1) + 3)); };

  // A popup in an add's handler; meanwhile datagrams arrive by every route
  // and wait; closed, they are delivered in order.
  Write("sessionmodal", "popup-while-datagrams-arrive",
        handed + Framed({add(1)}) + popup + handed + Framed({add(2)}) + read + Framed({add(3)}) + notified +
            Framed({add(4)}) + tick + close + still + still + still + read + Framed({add(5)}) + still);
  // A message box in the handler of a datagram read from the socket: the
  // nested passes skip the socket under way, its notification too, and the
  // rig's poll runs a pass inside its own.
  Write("sessionmodal", "message-box-in-socket-delivery",
        read + Framed({add(1)}) + message + read + Framed({add(2)}) + notified + Framed({add(3)}) + poll + still +
            frames(2) + tick + tick + close + still + still + handed + Framed({add(4)}) + still);
  // Past the held budget while a popup waits: the connection closes, and the
  // session hears of it after what came before.
  std::string flood = handed + Framed({add(1)}) + popup;
  for (int i = 0; i < 14; ++i) flood += (i % 2 ? handed : read) + Framed({filler(1500)});
  flood += close + still;
  Write("sessionmodal", "over-budget-in-popup", flood);
  // A long session: more than the held budget delivered by every route, a
  // datagram at a time with nothing held; then a popup holds two. The
  // connection stands throughout.
  std::string session;
  for (int i = 0; i < 14; ++i) session += (i % 3 == 0 ? handed : i % 3 == 1 ? read : notified) + Framed({filler(1500)});
  session +=
      handed + Framed({add(1)}) + popup + handed + Framed({add(2)}) + read + Framed({add(3)}) + close + still + still;
  Write("sessionmodal", "long-session-past-the-budget", session);
  // A disconnect inside a popup, by a step: what was held goes with the
  // connection; a disconnect in a handler drops the rest of its packet; a
  // login from a step, which no server answers.
  using kesfuzz::TransportEventStep;
  Write("sessionmodal", "disconnect-inside-popup",
        handed + Framed({add(1)}) + popup + handed + Framed({add(2)}) + handed +
            TransportEventStep(kesfuzz::kDisconnect, 0, std::string(4, '\0')) + close + handed +
            TransportEventStep(kesfuzz::kLoginAgain, 0) + tick);
  Write("sessionmodal", "disconnect-in-handler",
        handed + Framed({adds({1, 2})}) + disconnect + handed + Framed({add(3)}) + tick);
  // A new login from a handler: the rest of the packet goes, the verdict
  // waits for the handler; then datagrams of the new session.
  Write("sessionmodal", "new-login-in-handler",
        handed + Framed({adds({1, 2})}) + relogin + still + still + read + Framed({add(3)}) + still + handed +
            Framed({add(4)}) + popup + read + Framed({add(5)}) + close + still);
  // The rig's server reader leaves inside its handler, which runs frames:
  // the nested passes keep it until the handler returns. The rig's poll
  // stays and runs a pass (which skips it), then leaves inside another.
  Write("sessionmodal", "reader-and-poll-leave-while-serving",
        read + Framed({add(1)}) + still + serverReads + std::string(1, '\1') + frames(2) + tick + read +
            Framed({add(2)}) + still + poll + still + frames(1) + tick + poll + std::string(1, '\1') + frames(1) +
            poll);
  // The rig's server reader, told of its socket on the window's
  // notification while its handler runs, is not called again.
  Write("sessionmodal", "reader-notified-while-serving",
        read + Framed({add(1)}) + still + serverNotified + still + frames(2) + serverNotified + tick + tick);
  // Datagrams from a stranger to the client's socket, and one from the
  // server longer than the transport reads: dropped by the transport.
  Write("sessionmodal", "strangers-and-oversized",
        fromStranger + Framed({add(1)}) + read + Framed({filler(3000)}) + read + Framed({add(2)}) + still +
            handed + Framed({add(3)}) + popup + fromStranger + Framed({add(4)}) + read + Framed({filler(2100)}) +
            fromStranger + Framed({filler(2100)}) + close + still);
  // The transport's silence limit passes inside a popup: the time-out waits
  // for the delivery under way.
  Write("sessionmodal", "silence-inside-popup",
        handed + Framed({add(1)}) + popup + handed + Framed({add(2)}) + handed + kesfuzz::TickStep(61000) + close +
            still + still);
  // Modal calls inside modal calls, each closed by its own later step: a
  // popup of a delivery, inside it the poll's message box; the poll's popup,
  // inside it a delivery (none is under way) whose handler opens a message
  // box, inside which a datagram waits.
  Write("sessionmodal", "nested-modals",
        handed + Framed({add(1)}) + popup + poll + still + message + handed + Framed({add(2)}) + close + close +
            still + poll + still + popup + read + Framed({add(3)}) + message + handed + Framed({add(4)}) + close +
            still + close);
}

// The session's handlers: the rig has logged in; datagrams of every message
// the session handles, with the sample script's game events (2 the player's
// id, 30 a sector, 40 a chat line) and notices, adds of known, unknown and
// player-ship classes, a repeated add, updates and removes of known and
// unknown objects, user messages; events sent to the server and to the
// session itself; ticks up to the transport's silence limit.
void SessionEvents() {
  using kesfuzz::Framed;
  using kesfuzz::Payload;
  using kesfuzz::SendStep;
  using kesfuzz::TickStep;
  auto state = [](float x, float y, float z) {
    WGAFObject writer;
    writer.position = Float3{x, y, z};
    EventBuf b;
    writer.WriteState(&b);
    b.FinishWrite();
    return b;
  };
  auto add = [](EncodeBuffer& p, uint16_t owner, uint16_t serial, uint16_t cls, EncodeBuffer& st) {
    p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(owner, 7), p.PutShort(serial, 8), p.PutShort(cls, 10),
        p.PutPacket(st, 12);
  };
  auto update = [](EncodeBuffer& p, uint16_t owner, uint16_t serial, EncodeBuffer& st) {
    p.PutByte(MSG_OBJECT_UPDATE, 1), p.PutShort(owner, 7), p.PutShort(serial, 8), p.PutPacket(st, 12);
  };
  auto remove = [](EncodeBuffer& p, uint16_t owner, uint16_t serial) {
    p.PutByte(MSG_OBJECT_REMOVE, 1), p.PutShort(owner, 7), p.PutShort(serial, 8);
  };
  auto event = [](EncodeBuffer& p, uint16_t sender, const std::function<void(EncodeBuffer&)>& write) {
    EventBuf e;
    write(e);
    e.FinishWrite();
    p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(sender, 7), p.PutPacket(e, 13);
  };
  auto notice = [](EncodeBuffer& p, uint8_t code, const char* text) {
    EventBuf t;
    t.PutString(text, 5);
    t.FinishWrite();
    p.PutByte(MSG_SERVER, 1), p.PutByte(code, 3), p.PutPacket(t, 15);
  };
  EventBuf here = state(10, 20, 30), there = state(-40, 5, 0), huge = state(2.0e9f, 0, 0);
  EventBuf user;
  user.PutString("ace", 5);
  user.FinishWrite();

  Write("sessionevents", "every-handler",
        Framed({Payload([&](EncodeBuffer& p) {
                  event(p, 0, [](EncodeBuffer& e) { e.PutByte(2, 2), e.PutShort(9, 0); });
                  notice(p, 35, "welcome aboard");
                  for (uint16_t cls = 1; cls <= 10; ++cls) add(p, 3, cls, cls, here);
                  add(p, 3, 11, 0x8000 | 2, there);
                  add(p, 3, 12, 77, here);
                  add(p, 3, 1, 1, there);
                }),
                Payload([&](EncodeBuffer& p) {
                  update(p, 3, 1, there), update(p, 3, 99, here), update(p, 3, 2, huge);
                  remove(p, 3, 3), remove(p, 3, 3), remove(p, 4, 1);
                  p.PutByte(MSG_USER_ADD, 1), p.PutShort(3, 7), p.PutInt(0xDEADBEEF, 0), p.PutPacket(user, 12);
                  p.PutByte(MSG_USER_UPDATE, 1), p.PutShort(3, 7), p.PutPacket(user, 12);
                  p.PutByte(MSG_USER_REMOVE, 1), p.PutShort(3, 7);
                }),
                Payload([&](EncodeBuffer& p) {
                  event(p, 3, [](EncodeBuffer& e) { e.PutByte(30, 2), e.PutByte(4, 0); });
                  event(p, 3, [](EncodeBuffer& e) { e.PutByte(40, 2), e.PutString("ace", 5), e.PutString("hi", 5); });
                  event(p, 3, [](EncodeBuffer& e) { e.PutByte(41, 2); });
                  notice(p, 60, "wait");
                  notice(p, 12, "news of the day");
                  p.PutByte(MSG_END, 1);
                })}));
  // Before the player's id only kind 2 is taken; a huge add; unreadable
  // events for the script's reader.
  Write("sessionevents", "before-the-id",
        Framed({Payload([&](EncodeBuffer& p) {
          event(p, 3, [](EncodeBuffer& e) { e.PutByte(30, 2), e.PutByte(4, 0); });
          add(p, 5, 1, 4, huge);
          event(p, 0, [](EncodeBuffer& e) { e.PutByte(2, 2); });
          event(p, 3, [](EncodeBuffer& e) { e.PutByte(40, 2); });
        })}));
  // The log flood: the player's id, then a packet of three hundred removes
  // of the client's own objects (3 bytes each), and objects added under an
  // owner before a second id names it.
  Write("sessionevents", "repro-log-flood-own-objects",
        Framed({Payload([&](EncodeBuffer& p) { event(p, 0, [](EncodeBuffer& e) { e.PutByte(2, 2), e.PutShort(9, 0); }); }),
                Payload([&](EncodeBuffer& p) {
                  for (uint16_t serial = 1; serial <= 300; ++serial) remove(p, 9, serial);
                }),
                Payload([&](EncodeBuffer& p) {
                  for (uint16_t serial = 1; serial <= 100; ++serial) add(p, 8, serial, 1, here);
                }),
                Payload([&](EncodeBuffer& p) { event(p, 0, [](EncodeBuffer& e) { e.PutByte(2, 2), e.PutShort(8, 0); }); })}));
  // The log flood by rate: the player's id, then packets that each repeat
  // what the log and the sample script once said line by line: an add at a
  // huge position (its state's bytes), a remove of the client's own object,
  // removes of objects the session does not have, a notice, a shot.
  std::string floodPackets = Framed({Payload([&](EncodeBuffer& p) {
    event(p, 0, [](EncodeBuffer& e) { e.PutByte(2, 2), e.PutShort(9, 0); });
  })});
  for (int d = 0; d < 60; ++d)
    floodPackets += Framed({Payload([&](EncodeBuffer& p) {
      add(p, 5, 1, 1, huge);
      remove(p, 9, 1);
      remove(p, 6, static_cast<uint16_t>(d + 1));
      notice(p, 70, "n");
      event(p, 3, [](EncodeBuffer& e) { e.PutByte(41, 2), e.PutShort(1, 0), e.PutShort(2, 0); });
    })});
  Write("sessionevents", "repro-log-flood-packets", floodPackets);
  // Events the session sends: to the server only, to the server and itself
  // (its handler hears it), then ticks while the server stays silent.
  Write("sessionevents", "sent-and-silent",
        Framed({Payload([&](EncodeBuffer& p) {
          event(p, 0, [](EncodeBuffer& e) { e.PutByte(2, 2), e.PutShort(9, 0); });
          add(p, 9, 1, 0x8000 | 2, here);
        })}) +
            SendStep(0x80000000u, std::string("\x1e\x04", 2)) + SendStep(0xC0000000u, std::string("\x1e\x05", 2)) +
            SendStep(0xA0000009u, SampleText(3000, 3)) + TickStep(300) + TickStep(300) + TickStep(61000));

  // A notice in two pieces, its end first: the set completes and the joined
  // message reaches the script.
  EventBuf message;
  notice(message, 12, "a notice long enough to be worth cutting in two");
  message.FinishWrite();
  const int32_t bits = message.BitLength(), half = bits / 2;
  auto piece = [&](EncodeBuffer& p, int index, int32_t from, int32_t count) {
    EventBuf part;
    part.PutBits(message, from, count);
    part.FinishWrite();
    p.PutByte(MSG_FRAGMENT, 1), p.PutByte(6, 0), p.PutShort(index, 0), p.PutPacket(part, 13);
  };
  Write("sessionevents", "two-pieces",
        Framed({Payload([&](EncodeBuffer& p) {
                  p.PutByte(MSG_FRAGMENT, 1), p.PutByte(6, 0), p.PutShort(0, 0), p.PutShort(2, 0);
                }),
                Payload([&](EncodeBuffer& p) { piece(p, 1, 0, half); }),
                Payload([&](EncodeBuffer& p) { piece(p, 2, half, bits - half); })}));

  // The transport's events around the session: the server's clock, the
  // clock asked for, a problem report, a bad packet and one of a type the
  // client does not take, then the server's close with its reason; a
  // datagram after it is not received.
  using kesfuzz::TransportEventStep;
  const std::string clock("\x40\x42\x0f\x00", 4);
  const std::string reason = Payload([](EncodeBuffer& p) { p.PutBit(0), p.PutString("the sector closes", 5); });
  Write("sessionevents", "closed-with-reason",
        TransportEventStep(kesfuzz::kPeerClock, 0, clock) + TransportEventStep(kesfuzz::kClockToSend, 0) +
            TransportEventStep(kesfuzz::kProblem, 12, "lost packets") +
            TransportEventStep(kesfuzz::kBadPacket, 40, "\xfe") +
            TransportEventStep(kesfuzz::kOtherPacket, 3, std::string(1, '\x07') + "abc") +
            TransportEventStep(kesfuzz::kServerClose, static_cast<uint16_t>(reason.size()), reason) +
            Framed({Payload([&](EncodeBuffer& p) { notice(p, 12, "after the close"); })}));
  // The session disconnects, then logs in anew where no server answers: the
  // login times out.
  Write("sessionevents", "disconnect-then-login-times-out",
        TransportEventStep(kesfuzz::kDisconnect, 0, std::string("\x02\x00\x00\x00", 4)) +
            TransportEventStep(kesfuzz::kLoginAgain, 0) + TickStep(300) + TickStep(61000) + TickStep(61000));
}

// "wgaf.cfg" texts over the run's tables: the shipped defaults, and lines of
// every table: cvars, aliases (nested and redefined), bindings, the engine's
// and the game's commands, the script's command whose argument becomes a
// script's command line.
void CommandTables() {
  std::ifstream master(g_root / "tools" / "sampledata" / "dat" / "wgaf.cfg.master", std::ios::binary);
  if (!master) {
    std::fprintf(stderr, "makecorpus: missing tools/sampledata/dat/wgaf.cfg.master\n");
    std::exit(1);
  }
  Write("commandtables", "shipped-defaults",
        std::string(std::istreambuf_iterator<char>(master), std::istreambuf_iterator<char>()));
  Write("commandtables", "every-table",
        "set fov 80\nset snd_volume .5\nset rDoSpaceJunk 2\nset hailmsg \"Hello there\"\nset fov\n"
        "alias go \"Weapon1; +TopList; -TopList\"\nalias go2 \"go; go; nav\"\nalias go \"time\"\ngo2\n"
        "bind W Throttle\nbind SPACE Activate\nbind MOUSE1 \"Weapon2; Missile1\"\nbind F1 Help\nbind TAB\n"
        "radarhide 3 4\nradartoggle 99 x\nradarshow 1\nRadarNextFront\nquery video\nquery snd\nmsg a\n"
        "FlyModeToggle\ntoggleautoaim\nConsoleToggle a b\nQuit\nCharInfo\nhail \"set fov 50; alias x hail\"\n"
        "sndshow\nMine1\nWeapon6\nThrottle 500\n+TopList\nunbind W\nalias\n");
  Write("commandtables", "quoting-and-nesting",
        "alias a \"b\"\nalias b \"c; c\"\nalias c \"set fov 70; hail a\"\na\n\"unterminated\n;;;\n"
        "set\nset fov 1e999\nbind\nalias \"\" x\n" + std::string(300, 'x') + "\n");
}

// The script libraries' calls: the function (its place in the target's
// list, or past it a cURL handle's method: the slot, the method), the
// argument count, then kinds and values (4 a text behind its length, 5 a
// listed name, 7 a Timer, 9 a TCPSocket, 10 received bytes: last bits and
// the bytes behind a length, 11 the callback, 12 a vector, 14 a cURL handle).
void ScriptLibraryCalls() {
  auto text = [](const std::string& t) { return std::string{4, static_cast<char>(t.size())} + t; };
  auto name = [](int i) { return std::string{5, static_cast<char>(i)}; };
  auto number = [](int8_t v) { return std::string{2, static_cast<char>(v)}; };
  auto call = [](int row, std::initializer_list<std::string> args) {
    std::string s{static_cast<char>(row), static_cast<char>(args.size())};
    for (const std::string& a : args) s += a;
    return s;
  };
  const std::string vector{12, 3, 4};
  Write("scriptlibs", "numbers",
        call(0, {number(6), number(3)}) + call(1, {vector, vector}) + call(3, {}) + call(6, {vector, vector}) +
            call(9, {vector, vector, vector}) + call(11, {number(-1), number(12)}) + call(15, {number(1), number(31)}) +
            call(17, {number(-8), number(2)}) + call(19, {number(5), number(3)}) + call(20, {name(9), number(0)}) +
            call(22, {text("a10"), text("a9")}));
  Write("scriptlibs", "texts",
        call(35, {text("secret"), text("key")}) + call(36, {text("\x01\x02"), text("key")}) +
            call(39, {text("pw"), name(8)}) + call(37, {text("pw"), text("12345678"), name(8)}) +
            call(40, {text("kessaran")}) + call(41, {text("a2Vzc2FyYW4=")}) + call(42, {text("aaaaaaaaaaaaaa")}) +
            call(43, {text("x\x9c\x03\x00")}) + call(44, {text("abc")}) + call(45, {text("abc")}) +
            call(33, {text("a'b\"c")}));
  Write("scriptlibs", "files",
        call(27, {name(5)}) + call(32, {name(4), text("line one")}) + call(34, {name(4)}) +
            call(28, {name(4), text("moved")}) + call(25, {text("moved")}) + call(24, {text("*")}) +
            call(31, {text("media"), text("bytes")}) + call(26, {text("media")}) + call(30, {text("media")}) +
            call(63, {text("k.ini"), name(6), name(7), text("wide")}) + call(62, {text("k.ini"), name(6), text("h"), number(7)}) +
            call(60, {text("k.ini"), name(6), text("h"), number(0)}) + call(61, {text("k.ini"), name(6), name(7), text("")}) +
            call(29, {text("moved")}));
  Write("scriptlibs", "timers-and-sockets",
        call(64, {std::string{7, 0}, number(100), std::string{11}}) + call(66, {std::string{7, 0}}) +
            call(64, {std::string{7, 1}, number(5), std::string{11}}) + call(65, {std::string{7, 1}}) +
            call(75, {std::string{9, 0}, std::string{11}}) + call(73, {std::string{9, 0}, std::string{11}}) +
            call(67, {std::string{9, 0}, name(0), number(9)}) + call(69, {std::string{9, 0}, text("hello")}) +
            call(70, {std::string{9, 0}}) + call(71, {std::string{9, 0}}) + call(68, {std::string{9, 0}}) +
            call(67, {std::string{9, 1}, text("example"), number(80)}) + call(59, {number(0)}) + call(56, {number(1)}));
  const std::string received = std::string{10, 3, 9} + std::string("\x81\x42\xff\x00\x10\x20\x30\x40\x55", 9);
  Write("scriptlibs", "received-bytes",
        call(76, {received}) + call(79, {received, number(0)}) + call(81, {received, number(0)}) +
            call(87, {received, number(5)}) + call(88, {received, number(13)}) + call(89, {received}) +
            call(77, {received}) + call(85, {received, number(0)}) + call(94, {received}));
  // cURL: a handle's URL on the loopback proxy, a perform, its answers.
  Write("scriptlibs", "curl",
        call(96, {}) + std::string{static_cast<char>(200), 0, 0, 1} + name(3) + std::string{static_cast<char>(200), 0, 1, 1} +
            number(1) + std::string{static_cast<char>(200), 0, 18, 0} + std::string{static_cast<char>(200), 0, 20, 0} +
            call(98, {text("a%20b")}) + call(99, {}) + call(100, {}) + call(97, {text("Sun, 06 Nov 1994 08:49:37 GMT")}));
  // The hash functions: of texts, of a file written first, of one missing
  // and of a folder; a seeded hash.
  Write("scriptlibs", "hashes",
        call(101, {text("abc")}) + call(102, {text("")}) + call(32, {name(4), text("line one")}) +
            call(103, {name(4)}) + call(103, {text("missing")}) + call(27, {name(5)}) + call(103, {name(5)}) +
            call(104, {text("abc")}) + call(104, {text("abc"), number(-7)}));
}

// What reaches a script from outside: a response's body (the first byte
// asks for the headers too), a TCP peer's pieces (a length byte each), and
// script files with the package.path before them.
void OutsideBytes() {
  Write("curlresponse", "text", std::string{0} + "hello, pilot\n");
  Write("curlresponse", "with-headers", std::string{1} + std::string(5000, 'x'));
  Write("curlresponse", "empty", std::string{0});
  Write("curlresponse", "binary", std::string{0} + std::string("\x00\xff\x00OggS\x1b", 9));
  Write("tcppeer", "pieces", std::string{5} + "hello" + std::string{1} + "," + std::string{6} + " pilot");
  Write("tcppeer", "large", std::string{static_cast<char>(255)} + std::string(255, 'a') +
                                std::string{static_cast<char>(255)} + std::string(255, 'b'));
  Write("tcppeer", "nothing", std::string{0, 0, 0});
  // A script's listener (fuzz/tcplisten.cpp), steps modulo 8: 0 a peer
  // connects, 1 peer i sends a piece, 2 peer i ends its stream and goes, 3
  // peer i resets, 4 passes, 5 the script's choice (0 accept in the handler
  // or not, 1 echo or not, 2 accept now, 3 its sockets' errors and peers, 4
  // accept with no handlers, 5 a socket never connected, 6 a failed connect,
  // 7 read every connection), 6 listen again, 7 a second listener.
  Write("tcplisten", "accept-echo-and-end",
        std::string{0, 12, 5, 1, 1, 0, 5} + "hello" + std::string{1, 0, 3} + "abc" + std::string{2, 0, 12});
  Write("tcplisten", "taken-later",
        std::string{5, 0, 0, 0, 12, 5, 2, 1, 1, 4} + "late" + std::string{5, 2, 3, 0, 3, 0, 12});
  Write("tcplisten", "listen-again",
        std::string{0, 1, 0, 2} + "hi" + std::string{6, 0, 0, 1, 1, 3} + "new" + std::string{3, 0, 28});
  Write("tcplisten", "errors-and-a-second-listener",
        std::string{0, 12, 5, 3, 7, 0, 12, 5, 2, 5, 3, 3, 0, 3, 0, 12});
  // Choices 4-7: a connection taken with no handlers, so what its peer sends
  // finds no reader; reads with and without something waiting; a socket
  // never connected and one whose connect failed, asked what a script asks.
  Write("tcplisten", "no-handler-and-failures",
        std::string{5, 0, 0, 12, 5, 4, 1, 0, 4} + "data" + std::string{12, 5, 7, 5, 7, 5, 5, 5, 6, 2, 0, 12});
  Write("scriptfile", "chunk", "./?.lua\nlocal t = {1, 2, 'three'}\nreturn #t\n");
  Write("scriptfile", "hash-line", "?.lua;fuzz/?.lua\n#!/usr/bin/lua\nprint('after the first line')\n");
  Write("scriptfile", "module-path", "./?/init.lua;./?.lua;;?\nreturn {name = 'mod', value = 42}\n");
  Write("scriptfile", "syntax-error", "./?.lua\nlocal !\n");
  Write("scriptfile", "long", "./?.lua\n" + std::string(2000, '-') + "\nreturn 1\n");
}

// Transport datagrams: the set-up byte (0 never opened, 1 hello sent, 2
// established, 3 discovering the size; 4 clock values both ways, 8 data to
// send), then steps behind 16-bit words: datagrams handed over (w < 0x4000),
// datagrams sent to the transport's socket (0x4000 + length) and clock
// ticks of 8 ms each, followed by a reactor pass (0x8000 + ticks).
void Transport() {
  auto datagram = [](uint8_t type, int seq, std::initializer_list<uint8_t> acks, const std::string& payload,
                     bool clock = false, int hint = -1) {
    TransportHeader h;
    h.type = type;
    if (seq >= 0) h.hasSequence = true, h.sequence = static_cast<uint8_t>(seq);
    for (uint8_t a : acks) h.acks[h.ackCount++] = a;
    if (clock) h.hasClock = true, h.clock = 123456;
    if (hint >= 0) h.hasSizeHint = true, h.sizeHint = static_cast<uint8_t>(hint);
    uint8_t header[kMaxHeaderLength];
    const int n = EncodeTransportHeader(h, header);
    return std::string(reinterpret_cast<char*>(header), static_cast<size_t>(n)) + payload;
  };
  using kesfuzz::Framed;
  Write("transport", "established-data",
        "\x02" + Framed({datagram(PKT_DATA, 1, {}, "payload one"), datagram(PKT_DATA, 2, {1}, "two", true, 150),
                         datagram(PKT_DATA, 2, {}, "duplicate"), datagram(PKT_ACK, -1, {0, 1, 2}, ""),
                         datagram(PKT_MTU_PROBE, 3, {}, std::string(100, '\0')), datagram(PKT_CLOSE, 4, {}, "bye")}));
  Write("transport", "established-reset",
        "\x02" + Framed({datagram(PKT_DATA, 1, {}, "x"), datagram(PKT_RESET, -1, {}, "")}));
  Write("transport", "hello-sent",
        "\x01" + Framed({datagram(PKT_HELLO_REPLY, -1, {}, LE32(5) + LE32(6)),
                         datagram(PKT_HELLO, -1, {}, LE32(7) + LE32(1400))}));
  Write("transport", "answering",
        std::string(1, '\0') +
            Framed({datagram(PKT_HELLO, -1, {}, LE32(99) + LE32(1300)), datagram(PKT_HELLO_CONFIRM, -1, {}, LE32(1)),
                    datagram(PKT_DATA, 1, {}, "early")}));

  const auto tick = [](int ms) { return LE16(0x8000 | (ms / 8)); };
  const auto wire = [](const std::string& d) { return LE16(0x4000 | static_cast<uint32_t>(d.size())) + d; };
  // The handshake done without a fixed size: the hello is 0, the confirm 1
  // and the first probe 2, which leave with the transport's timer. The
  // probe's acknowledgement ends the discovery.
  Write("transport", "discovering-probe-acked",
        "\x03" + tick(304) +
            Framed({datagram(PKT_ACK, -1, {0, 1, 2}, ""), datagram(PKT_DATA, 1, {}, "after the probe")}));
  // Nothing acknowledged: the queue resends after its time-out and again
  // after twice that; the probe's third try is not sent but given up, and
  // the next, smaller probe (3) is acknowledged; so is the hello, late.
  Write("transport", "discovering-probe-lost",
        "\x03" + tick(304) + tick(304) + tick(608) + Framed({datagram(PKT_ACK, -1, {3}, "")}) + tick(0) +
            Framed({datagram(PKT_ACK, -1, {0}, ""), datagram(PKT_ACK, -1, {4}, "", false, 100)}) + tick(1300));
  // Clock values both ways, and data to send: the peer's clock is handed on
  // for an unsequenced datagram and for the next number in order, not for
  // one that skips a number. The confirm (1) and the first data packets (2,
  // 3) leave with the transport's timer; acknowledged 40 ms later they give
  // the round trip its first and second samples. The rest are sent, resent
  // and acknowledged until the queue is empty.
  Write("transport", "established-clock-and-data",
        "\x0e" + tick(304) + tick(40) +
            Framed({datagram(PKT_DATA, 1, {0, 1, 2}, "in order", true), datagram(PKT_DATA, 2, {3}, "next", true),
                    datagram(PKT_DATA, 4, {}, "skips one", true), datagram(PKT_ACK, -1, {}, "", true)}) +
            tick(8) + tick(400) + Framed({datagram(PKT_ACK, -1, {4, 5}, "")}) + tick(800) +
            Framed({datagram(PKT_ACK, -1, {4, 5, 6, 7}, "")}) + tick(400) + tick(0));
  // A datagram waits on the socket while the game thread is held up past
  // the silence limit: it is read before the silence is judged. A minute of
  // silence later the transport times out.
  Write("transport", "silence",
        "\x02" + wire(datagram(PKT_DATA, 1, {0}, "waiting")) + tick(61008) + tick(30000) + tick(31008));
  // The hello sent, then two seconds of silence: a hello from the peer means
  // it restarted, and the transport times out; the next hello is answered.
  Write("transport", "restart",
        "\x01" + tick(2008) +
            Framed({datagram(PKT_HELLO, -1, {}, LE32(41) + LE32(1000)), datagram(PKT_HELLO, -1, {}, LE32(42))}) +
            wire(datagram(PKT_HELLO_CONFIRM, -1, {}, LE32(7))) + tick(0));
}

// ---- message coding's table decoder, object states ----

// A stream's bytes and the bits used in its last byte.
struct Stream2 {
  std::string bytes;
  int lastBits;
};
Stream2 Coded(const std::function<void(EncodeBuffer&)>& write) {
  EventBuf b;
  write(b);
  b.FinishWrite();
  return {std::string(reinterpret_cast<const char*>(b.m_buf), static_cast<size_t>(b.m_len)), b.m_lastbits};
}

// Demo recordings: the header and snapshot, then message records, written
// field by field as the recorder and the network client write them.
void DemoRecordings() {
  auto bits = [](const Stream2& st) {
    const uint32_t n = static_cast<uint32_t>(st.bytes.size()) * 8;
    return LE32(st.lastBits ? n - 8 + static_cast<uint32_t>(st.lastBits) : n) + st.bytes;
  };
  WGAFObject object;
  object.position = {1, 2, 3};
  const Stream2 state = Coded([&](EncodeBuffer& b) { object.WriteState(&b); });
  object.position = {4, 5, 6};
  const Stream2 moved = Coded([&](EncodeBuffer& b) { object.WriteState(&b); });
  auto event = [](uint8_t kind) { return Coded([&](EncodeBuffer& b) { b.PutByte(kind, 2), b.PutByte(9, 0); }); };
  auto objectRecord = [&](uint16_t owner, uint16_t serial, uint32_t classId, const Stream2& st) {
    return LE16(owner) + LE16(serial) + LE32(classId) + bits(st);
  };
  const uint32_t t = 50000;
  const std::string header = LE32(t) + LE32(0) + LE16(1);
  const std::string snapshot =
      header + LE32(1) + objectRecord(2, 1, 5, state) + LE32(1) + objectRecord(1, 1, 0x8000 | 6, state);
  auto message = [](uint32_t direction, uint32_t time, uint32_t type) {
    return LE32(direction) + LE32(time) + LE32(type);
  };
  Write("demo", "empty", header + LE32(0) + LE32(0));
  Write("demo", "every-record",
        snapshot + message(1, t, 1) + LE32(3) + LE32(4) + LE32(5) + bits(state) + message(2, t + 10, 3) + LE32(3) +
            LE32(4) + bits(moved) + message(1, t + 20, 0) + LE32(77) + bits(event(9)) + message(1, t + 20, 0) +
            LE32(77) + bits(event(6)) + message(2, t + 30, 2) + LE32(3) + LE32(4) + message(1, t + 40, 99));
  Write("demo", "end-of-demo",
        snapshot + message(1, t + 5, 0) + LE32(1) + bits(event(15)) + message(1, t + 6, 2) + LE32(2) + LE32(1));
  Write("demo", "oversized-record",
        header + LE32(0) + LE32(0) + message(1, t, 1) + LE32(1) + LE32(1) + LE32(5) + LE32(20000) +
            std::string(2600, '\x5a'));
  Write("demo", "huge-count", header + LE32(0xFFFFFFFF));
}

void TableDecoding() {
  // Offset, last bits, the script (kind, context pairs), the stream.
  auto input = [](int offset, const Stream2& s, std::initializer_list<std::pair<int, int>> reads) {
    std::string script;
    for (const auto& [kind, context] : reads)
      script += static_cast<char>(kind) + std::string(1, static_cast<char>(context));
    return std::string(1, static_cast<char>(offset)) + static_cast<char>(s.lastBits) + static_cast<char>(reads.size()) +
           script + s.bytes;
  };
  const Stream2 mixed = Coded([](EncodeBuffer& b) {
    b.PutByte(0x41, 0), b.PutShort(0xBEEF, 5), b.PutInt(0x89ABCDEF, 16), b.PutFloat(-1234.5f, 22);
    b.PutByte(0xFF, 30), b.PutFloat(3.25f, 24), b.PutInt(7, 2);
  });
  const std::initializer_list<std::pair<int, int>> reads = {{0, 0}, {1, 5}, {2, 16}, {3, 22}, {0, 30}, {3, 24}, {2, 2}};
  Write("tabledecode", "mixed", input(0, mixed, reads));
  Write("tabledecode", "mixed-cut", input(0, {mixed.bytes.substr(0, mixed.bytes.size() / 2), 0}, reads));
  // Behind three raw bits.
  const Stream2 shifted = Coded([](EncodeBuffer& b) {
    b.PutBit(1), b.PutBit(0), b.PutBit(1);
    for (int v = 0; v < 256; v += 37) b.PutByte(static_cast<uint32_t>(v), 12);
  });
  Write("tabledecode", "shifted",
        input(3, shifted, {{0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 12}}));
  std::string every;
  for (int ctx = 0; ctx < 31; ++ctx) every += static_cast<char>(ctx);
  const Stream2 all = Coded([](EncodeBuffer& b) {
    for (int ctx = 0; ctx < 31; ++ctx) b.PutByte(static_cast<uint32_t>(ctx * 8 + 1), ctx);
  });
  std::string script;
  for (int ctx = 0; ctx < 31; ++ctx) script += std::string(1, '\0') + static_cast<char>(ctx);
  Write("tabledecode", "every-context",
        std::string("\0", 1) + static_cast<char>(all.lastBits) + static_cast<char>(31) + script + all.bytes);
}

void ObjectStates() {
  // The engine time, the kind, then states: last bits and a piece.
  auto input = [](uint32_t time, uint8_t kind, std::initializer_list<Stream2> states) {
    std::string s = LE32(time) + static_cast<char>(kind);
    for (const Stream2& st : states)
      s += static_cast<char>(st.lastBits) + LE16(static_cast<uint32_t>(st.bytes.size())) + st.bytes;
    return s;
  };
  WGAFObject moving;
  _object record;
  record.id = MakeObjectKey(2, 1);
  record.classId = 7;
  record.position = {10, 20, 30};
  record.velocity = {1, -2, 0.5f};
  record.angularVelocity = {0, 0.5f, 0.25f};
  moving.SetTrajectory(&record);
  const Stream2 state = Coded([&](EncodeBuffer& b) { moving.WriteState(&b); });
  moving.position = {-500, 3, 7};
  const Stream2 later = Coded([&](EncodeBuffer& b) { moving.WriteState(&b); });
  Write("objectstate", "moving", input(1000, 0, {state}));
  Write("objectstate", "moving-in-world", input(1000, 2, {state, later, state}));
  Write("objectstate", "moving-cut", input(1000, 2, {{state.bytes.substr(0, state.bytes.size() / 2), 0}}));
  Write("objectstate", "moving-and-item", input(5000, 6, {state, later}));
  // Polygons: time, first corner, colour bytes, the count, the other corners.
  auto polygon = [](uint16_t count, int corners) {
    return Coded([&](EncodeBuffer& b) {
      b.PutInt(1234, 16);
      for (float v : {10.0f, 20.0f, 30.0f}) b.PutFloat(v, 22);
      for (uint32_t c : {255u, 127u, 0u, 64u}) b.PutByte(c, 0);
      b.PutShort(count, 0);
      for (int i = 0; i < corners; ++i)
        for (float v : {1.0f * i, 2.0f * i, -3.0f * i}) b.PutFloat(v, 22);
    });
  };
  Write("objectstate", "polygon", input(1000, 3, {polygon(4, 3)}));
  Write("objectstate", "polygon-huge-count", input(1000, 1, {polygon(65535, 2), polygon(0, 0)}));
  // Missiles and torpedoes: position and a quantised velocity, a torpedo
  // also its friendly owner.
  ParameterMap none;
  StdMissile missile(none);
  missile.SetTrajectory(&record);
  const Stream2 flying = Coded([&](EncodeBuffer& b) { missile.WriteState(&b); });
  missile.velocity = {};
  const Stream2 resting = Coded([&](EncodeBuffer& b) { missile.WriteState(&b); });
  missile.category = 8;
  missile.m_friendlyOwner = 0x1234;
  missile.velocity = {0, 0, 300};
  const Stream2 torpedo = Coded([&](EncodeBuffer& b) { missile.WriteState(&b); });
  Write("objectstate", "missile", input(1100, 10, {flying, resting}));
  Write("objectstate", "torpedo", input(1100, 11, {torpedo, {torpedo.bytes.substr(0, 9), 0}}));
  // A guided missile: motion and nose without a target, then with a target
  // key naming the missile itself (serial 1 of the remote owner), then cut.
  UberMissile guided(none);
  guided.SetTrajectory(&record);
  guided.velocity = {0, 0, 40};
  const Stream2 unlocked = Coded([&](EncodeBuffer& b) { guided.WriteState(&b); });
  WGAFObject named;
  named.id = MakeObjectKey(2, 1);
  guided.m_target = &named;
  const Stream2 locked = Coded([&](EncodeBuffer& b) { guided.WriteState(&b); });
  guided.m_target = nullptr;
  Write("objectstate", "guided", input(1100, 18, {unlocked, locked, {locked.bytes.substr(0, 14), 0}}));
  // Mines: the standard state, then a placer's character id; a weapon mine
  // also names its target (the mine itself here) before the id.
  StdMine mine(none);
  mine.category = 4;
  mine.SetTrajectory(&record);
  const Stream2 ordinary = Coded([&](EncodeBuffer& b) { mine.WriteState(&b); });
  mine.m_owner_charid = 4242;
  const Stream2 placed = Coded([&](EncodeBuffer& b) { mine.WriteState(&b); });
  mine.m_owner_charid = 0;
  Write("objectstate", "mine",
        input(1200, 66, {ordinary, placed, {placed.bytes.substr(0, placed.bytes.size() - 2), 0}}));
  WeaponMine gunMine(none);
  gunMine.category = 5;
  gunMine.SetTrajectory(&record);
  gunMine.m_owner_charid = 4242;
  gunMine.m_nearest = &named;
  const Stream2 aiming = Coded([&](EncodeBuffer& b) { gunMine.WriteState(&b); });
  gunMine.m_nearest = nullptr;
  const Stream2 idle = Coded([&](EncodeBuffer& b) { gunMine.WriteState(&b); });
  gunMine.m_owner_charid = 0;
  Write("objectstate", "weapon-mine",
        input(1200, 67, {idle, aiming, {aiming.bytes.substr(0, aiming.bytes.size() - 3), 0}}));
  // A beam: the networked object's state and its length, then cut in the
  // length.
  Beamer beamer(none);
  beamer.SetTrajectory(&record);
  beamer.m_length = 122;
  const Stream2 beamState = Coded([&](EncodeBuffer& b) { beamer.WriteState(&b); });
  Write("objectstate", "beam",
        input(1100, 130, {beamState, {beamState.bytes.substr(0, beamState.bytes.size() - 2), 0}}));
  // Fences: free, hanging on the fence itself (serial 1 of the remote
  // owner), spanning to another key, then free again; and one cut short.
  BeamFence fence(none);
  fence.SetTrajectory(&record);
  fence.m_endPoint = {0, 0, 10};
  const Stream2 freeFence = Coded([&](EncodeBuffer& b) { fence.WriteState(&b); });
  fence.m_hasAnchor1 = 1;
  fence.m_anchor1Key = MakeObjectKey(2, 1);
  const Stream2 hanging = Coded([&](EncodeBuffer& b) { fence.WriteState(&b); });
  fence.m_hasAnchor2 = 1;
  fence.m_anchor2Key = MakeObjectKey(2, 7);
  const Stream2 spanning = Coded([&](EncodeBuffer& b) { fence.WriteState(&b); });
  Write("objectstate", "fence", input(1100, 131, {freeFence, hanging, spanning, freeFence}));
  Write("objectstate", "fence-cut", input(1100, 131, {{spanning.bytes.substr(0, spanning.bytes.size() - 1), 0}}));
  // Kinds with bit 5 (and bit 1: in the world): 34 a script's box zone, 35
  // a safe zone, 42 a power-up, 43 a station with hit points, 50 a
  // navigation point, 51 a spawn zone, 58 a script's sphere zone.
  auto cut = [](const Stream2& st, size_t less) { return Stream2{st.bytes.substr(0, st.bytes.size() - less), 0}; };
  ParameterMap sized;
  sized.Set("size", "4 6 8");
  GenericZoneObject box(sized);
  box.SetTrajectory(&record);
  const Stream2 boxState = Coded([&](EncodeBuffer& b) { box.WriteState(&b); });
  box.isSphere = 1;
  const Stream2 sphereState = Coded([&](EncodeBuffer& b) { box.WriteState(&b); });
  // A defined zone's state has no sphere bit.
  SafeZoneObject safe(sized);
  safe.SetTrajectory(&record);
  const Stream2 safeState = Coded([&](EncodeBuffer& b) { safe.WriteState(&b); });
  Write("objectstate", "zone", input(1100, 34, {boxState, sphereState, safeState, cut(boxState, 3)}));
  Write("objectstate", "sphere-zone", input(1100, 58, {sphereState, boxState}));
  Write("objectstate", "safe-zone", input(1100, 35, {safeState, cut(safeState, 2)}));
  Write("objectstate", "spawn-zone", input(1100, 51, {safeState}));
  PowerUpObject powerUp(none);
  powerUp.SetTrajectory(&record);
  powerUp.itemType = 12;
  powerUp.quantity = 3;
  const Stream2 powerUpState = Coded([&](EncodeBuffer& b) { powerUp.WriteState(&b); });
  Write("objectstate", "power-up", input(1100, 42, {powerUpState, cut(powerUpState, 4)}));
  ParameterMap hitPoints;
  hitPoints.Set("HitPoints", "10000");
  StationObject station(hitPoints);
  station.SetTrajectory(&record);
  station.m_hullRecord.hull = 6980;
  const Stream2 stationState = Coded([&](EncodeBuffer& b) { station.WriteState(&b); });
  Write("objectstate", "station", input(1100, 43, {stationState, cut(stationState, 1)}));
  Write("objectstate", "station-without-hull", input(1100, 59, {stationState}));
  NavPointObject nav(none);
  nav.SetTrajectory(&record);
  nav.m_radius = 75;
  nav.SetLabel("Outpost");
  const Stream2 labelled = Coded([&](EncodeBuffer& b) { nav.WriteState(&b); });
  nav.SetLabel(std::string(300, 'n').c_str());
  const Stream2 longNamed = Coded([&](EncodeBuffer& b) { nav.WriteState(&b); });
  nav.SetLabel("");
  const Stream2 unnamed = Coded([&](EncodeBuffer& b) { nav.WriteState(&b); });
  Write("objectstate", "nav-point", input(1100, 50, {labelled, unnamed, longNamed, cut(labelled, 3)}));
}

// ---- shader bundles ----

std::vector<shaderbundle::Section> BuiltInShader(const std::string& name) {
  std::vector<shaderbundle::Section> sections;
  std::string error;
  if (!shaderbundle::ReadBundleSource((g_root / "tools" / "shaders" / name).string(), sections, error)) {
    std::fprintf(stderr, "makecorpus: %s\n", error.c_str());
    std::exit(1);
  }
  return sections;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "makecorpus: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ShaderBundles() {
  std::vector<shaderbundle::Section> both;
  for (const char* name : {"simplevs_3d_PCT.bundle", "simpleps.bundle", "simplevs_2d.bundle", "simpleps_PC.bundle"}) {
    const std::vector<shaderbundle::Section> sections = BuiltInShader(name);
    std::string bundle, error;
    if (!shaderbundle::BuildBundle(sections, bundle, error)) std::exit(1);
    Write("shaderbundle", name, bundle);
    Write("bundlesource", name, ReadText(g_root / "tools" / "shaders" / name));
    for (const shaderbundle::Section& s : sections) {
      if (both.size() < 2 && (both.empty() || both[0].stage != s.stage)) both.push_back(s);
      // The container and the elements of a layout (semantic choice, index,
      // format choice, slot, offset, class, step rate): every input, appended.
      std::string layout = shaderbundle::BuildContainer(s);
      layout = LE16(static_cast<uint32_t>(layout.size())) + layout;
      layout += static_cast<char>(s.inputs.size());
      for (const shaderbundle::Input& in : s.inputs) {
        const char semantic = in.semantic == "POSITION"   ? 0
                              : in.semantic == "COLOR"    ? 1
                              : in.semantic == "TEXCOORD" ? 2
                                                          : 3;
        const char format = in.semantic == "COLOR" ? 4 : 2;
        layout += std::string{semantic, static_cast<char>(in.index), format, 0, static_cast<char>(255), 0, 0};
      }
      Write("shadercontainer", std::string(name) + "-" + std::to_string(static_cast<int>(s.stage)), layout);
    }
  }
  std::string bundle, error;
  if (!shaderbundle::BuildBundle(both, bundle, error)) std::exit(1);
  Write("shaderbundle", "vertex-and-pixel", bundle);
  // Hand-made bodies: a table with repeats and a long name, a source-text
  // section, a section without its end marker, the older markers.
  using rmtest::SectionBody;
  Write(
      "shaderbundle", "table",
      rmtest::VertexSection(SectionBody(96, 0, {{"a", 0}, {"b", 16}, {"a", 32}, {std::string(300, 'n'), 4}}, "DXBCx")));
  Write("shaderbundle", "cpu-buffer", rmtest::PixelSection(SectionBody(64, 1, {{"tint", 0}}, "DXBC")));
  Write("shaderbundle", "source-text", "//HLSLVSs float4 main() : SV_Position { return 0; }//end HLSLVS");
  Write("shaderbundle", "no-end", "//HLSLPSc" + SectionBody(16, 0, {{"x", 0}}, "DXBC"));
  Write("shaderbundle", "older-markers", "VertexProgramc" + SectionBody(32, 0, {{"m", 0}}, "DXBC") + "vs_4_0");
  Write("shadercontainer", "foreign", LE16(8) + "DXBCabcd" + std::string(1, '\0'));
  Write("bundlesource", "both-stages",
        "# two shaders\nvertex v.vert.glsl\ninput POSITION\ninput TEXCOORD 1\nbuffer 80\nconstant mvp 0\n"
        "constant tint 64\npixel p.frag.glsl\ntexture SimpleTexture 0\n");
  Write("bundlesource", "refused", "vertex ../outside.glsl\n");
  Write("bundlesource", "missing-file", "pixel missing.frag.glsl\n");
}

// Mesh sources: the sample tree's ships and station, and a few refused ones.
void MeshSources() {
  for (const char* name : {"fighter.mesh", "freighter.mesh", "outpost.mesh", "laserbolt.mesh"})
    Write("meshsource", name, ReadText(g_root / "tools" / "sampledata" / "meshes" / name));
  Write("meshsource", "faces-and-nodes",
        "material m\ncolour 1 0 0 1\nambient 0.1 0.1 0.1 1\nspecular 1 1 1 300\nglow 0.5\n"
        "object a\nradius 3\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\nface m 0 1 3 2\n"
        "node n 0 0 0 0 0 0 1 \"Type = 4 ; Effect = e ;\"\nobject b\nbox m 1 2 3 0.5 0.5 0.5\n");
  Write("meshsource", "corner-missing", "material m\nobject a\nvertex 0 0 0\nface m 0 1 2\n");
  Write("meshsource", "open-quote", "object a\nnode n 0 0 0 0 0 0 1 \"Type\n");
}

// ---- program start, system texts, scripts ----

void StartTexts() {
  Write("platformtext", "os-release",
        std::string(1, '\0') +
            "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"
            "VERSION='12 \\'b\\''\n");
  Write("platformtext", "kernel",
        "\x01"
        "6.1.0-18-amd64");
  Write("platformtext", "cpu-list",
        "\x02"
        "0-3,8,10-11\n");
  Write("platformtext", "cpuinfo",
        "\x03"
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
        "model name\t: Intel(R) Xeon(R) CPU\nstepping\t: 7\n\nMemTotal:       16318480 kB\n"
        "MemAvailable:   9876543 kB\nSwapFree:  0 kB\n");
  Write("platformtext", "repro-meminfo-beyond-bytes",
        "\x03"
        "MemAvailable: 99999999999999999999 kB\n");
  Write("platformtext", "utf8",
        "\x04"
        "plain \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC0\x80 \x80 \xC3");
  Write("platformtext", "os-version",
        "\x05"
        "6.1.7601");
  Write("argumentsfile", "arguments", "-server\nplay.example.net\r\n-port\t7777\n\n" + std::string(300, 'x') + "\n");
  Write("argumentsfile", "many-lines", std::string(20, '\n') + "last");
  // The start-up options: every one with its value, a password that is
  // also an option, and options whose values are missing at the end.
  Write("argumentsfile", "every-option",
        "-u\npilot\n-p\nsecret\n-s\ncode\n-d\ndemo\n-t\n16\n-v\n2\n-oe\n3\n-maxshaderlights\n5\n");
  Write("argumentsfile", "flags-and-passwords", "-c\n-o\n-doVR\n-noVR\n-p\n-u\nname\n-pw\n-p\n-x\n-p\n");
  // Calls: function, argument count, then kinds and values.
  std::string calls;
  for (int f = 0; f < 48; ++f) {
    calls += static_cast<char>(f);
    calls += static_cast<char>(3);
    calls += std::string{4, 5} + "MODEL";
    calls += std::string{2, 7};
    calls += std::string{1, 1};
  }
  Write("luaplatform", "every-function", calls.substr(0, calls.size() / 3));
  Write("luaplatform", "every-function-2", calls.substr(calls.size() / 3, calls.size() / 3));
  Write("luaplatform", "every-function-3", calls.substr(2 * calls.size() / 3));
  Write("luaplatform", "hostile",
        std::string{0, 4, 8, 9, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF0), 0x7F, 6, static_cast<char>(255), 'x'});
}

// OEObject calls: method, self, argument count, then kinds and values.
void OEObjectCalls() {
  std::string calls;
  for (int m = 0; m < 85; ++m) {
    calls += std::string{static_cast<char>(m), 1, 2};
    calls += std::string{8, 3, 4};                   // a gvector (3, 4, 0)
    calls += std::string{static_cast<char>(11), 0};  // the object in the world
  }
  Write("oeobject", "every-method", calls.substr(0, calls.size() / 2));
  Write("oeobject", "every-method-2", calls.substr(calls.size() / 2));
  // Create "cls" (owner 7, serial after 100) at x = 5 with the detached object as parent, add it to the
  // world, take it out again, then damage it with a source.
  Write("oeobject", "create-add-remove",
        std::string{78, 2, 4, 5, 13, 5, 1, 2, 7, 2, 100} + std::string{79, 2, 0} + std::string{80, 2, 0} +
            std::string{38, 2, 3, 8, 1, 1, 2, 1, 11, 1});
  Write("oeobject", "hostile",
        std::string{9, static_cast<char>(255), 1, 7} + std::string{14, 0, 1, 7} + std::string{78, 0, 2, 5, 7} +
            std::string{35, 1, 1, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF0), 0x7F} + std::string{12, 1, 0} +
            std::string{32, 1, 1, 12, 1});
}

// InventoryItem calls: method, self, argument count, then kinds and values.
void InventoryItemCalls() {
  std::string calls;
  for (int m = 0; m < 94; ++m) {
    calls += std::string{static_cast<char>(m), static_cast<char>(m % 4), 2};
    calls += std::string{2, 3};                      // the number 3
    calls += std::string{static_cast<char>(12), 1};  // the answering item
  }
  Write("inventoryitem", "every-method", calls.substr(0, calls.size() / 2));
  Write("inventoryitem", "every-method-2", calls.substr(calls.size() / 2));
  // Set weapon group 1 of the answering item to ports 1, 2, 3, then read it
  // back; stack the defined item onto itself and into the answering one.
  Write("inventoryitem", "weapon-groups",
        std::string{80, 1, 3, 2, 1, 2, 3, 5, 3, 1, 2, 3} + std::string{79, 1, 1, 2, 1} + std::string{11, 0, 1, 12, 0} +
            std::string{11, 1, 1, 12, 0});
  Write("inventoryitem", "hostile",
        std::string{static_cast<char>(80), 1, 3, 2, 0, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF0), 0x7F, 7} +
            std::string{58, 3, 3, 8, 1, 1, 9, 8, 0, 0} + std::string{18, 0, 1, 4, 1, 'x'} + std::string{21, 2, 0} +
            std::string{5, static_cast<char>(255), 0});
}

// OE, OManager and InvManager calls: library, function (its place among
// the library's names in byte order, wrapping), argument count, then kinds
// and values (5 a known name, 11 an object value, 13 a definition table).
const char* const kEngineLibraries[] = {"oe", "omanager", "invmanager"};

void EngineLibraryCalls() {
  for (int library = 0; library < 3; ++library) {
    std::string vectors;
    std::string names;
    for (int f = 0; f < 40; ++f) {
      const char lib = static_cast<char>(library);
      const char fn = static_cast<char>(f);
      // A vector (3, 4, 0), then a vector (1, 0, 0), the number 5 and the object of type 3.
      vectors += std::string{lib, fn, 4, 8, 3, 4, 8, 1, 0, 2, 5, 11, 3};
      // nil, "cls", "Fixture", "Ship", a table {[2] = "cls"}.
      names += std::string{lib, fn, 5, 0, 5, 0, 5, 1, 5, 2, 13, 1, 2, 2, 5, 0};
    }
    Write("enginelibs", std::string("vectors-") + kEngineLibraries[library], vectors);
    Write("enginelibs", std::string("names-") + kEngineLibraries[library], names);
  }
  // Extreme numbers and the hostile table in every slot of every function.
  std::string hostile;
  for (int library = 0; library < 3; ++library) {
    for (int f = 0; f < 40; ++f) {
      hostile += std::string{static_cast<char>(library), static_cast<char>(f), 4, 7, 3};
      hostile += std::string{0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F};                        // NaN
      hostile += std::string{3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF0), static_cast<char>(0xFF)};  // -inf
      hostile += std::string{7};
    }
  }
  Write("enginelibs", "hostile", hostile);
}

// Flight and turret script calls: function, argument count, then kinds and
// values (5 an item type, 11 an item, 13 an object).
void FlightScriptCalls() {
  std::string calls;
  for (int f = 0; f < 19; ++f) {
    calls += std::string{static_cast<char>(f), 2};
    calls += std::string{2, 3};   // the number 3
    calls += std::string{13, 0};  // the player ship in the world
  }
  Write("flightscript", "every-function", calls);
  // Man turret 2 of the ship in the world with the blaster, read it, fly
  // assisted at 20, leave.
  Write("flightscript", "turret",
        std::string{15, 3, 5, 0, 13, 0, 2, 2} + std::string{17, 0} + std::string{18, 0} + std::string{12, 1, 1, 1} +
            std::string{14, 1, 2, 20} + std::string{16, 0});
  // Control the ship item, set and read the speed and the published input.
  Write("flightscript", "controlled-ship",
        std::string{0, 2, 11, 0, 2, 100} + std::string{14, 1, 4, 2, '2', '0'} + std::string{13, 0} + std::string{1, 0} +
            std::string{0, 1, 11, 1});
  // A huge index, a negative one, a type without an add-on, an unknown
  // type, a trap for the item, a speed of "nan".
  Write("flightscript", "hostile",
        std::string{15, 3, 5, 0, 13, 0, 3, 0, 0, 0, 0, 0x65, static_cast<char>(0xCD), static_cast<char>(0xCD), 0x41} +
            std::string{15, 3, 5, 0, 13, 0, 2, static_cast<char>(-5)} + std::string{15, 3, 5, 1, 13, 1, 2, 0} +
            std::string{15, 3, 5, 2, 13, 2, 2, 0} + std::string{0, 1, 7} + std::string{14, 1, 4, 3, 'n', 'a', 'n'});
}

// Camera script calls: function, argument count, then kinds and values
// (2 a small number, 8 a vector, 1 a boolean, 4 a string).
void CameraScriptCalls() {
  // Every mode, each followed by a frame.
  std::string modes;
  for (int mode = -1; mode <= 9; ++mode) modes += std::string{0, 3, 2, static_cast<char>(mode), 1, 1, 1, 0};
  Write("camerascript", "every-mode", modes + std::string{1, 0});
  // The station camera about the small remote station, then riding with
  // the local object, a fixed direction, and the listener.
  Write("camerascript", "station",
        std::string{2, 4, 8, 1, 2, 0, 0, 1, 1} + std::string{0, 1, 2, 7} +
            std::string{2, 5, 8, 1, 2, 2, 1, 2, 5, 1, 0, 8, 0, 9} +
            std::string{2, 6, 8, 0, 0, 2, 0, 2, 0, 1, 1, 8, 3, 4, 1, 1} + std::string{3, 3, 8, 1, 1, 8, 2, 2, 9});
  // A numeric string mode, a trap and a NaN where numbers go.
  Write("camerascript", "hostile",
        std::string{0, 1, 4, 1, '4'} +
            std::string{2, 3, 7, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F, 4, 2, '5', 'x'} +
            std::string{3, 3, 7, 7, 7});
}

// Cinematic and frame-target script calls: function, clock step, argument
// count, then kinds and values (2 a small number, 1 a boolean, 4 a string).
void CinematicScriptCalls() {
  // Every cinematic number from the list, each with frames past its end.
  std::string all;
  for (int number : {0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 110, 111, 200, 201}) {
    const std::string text = std::to_string(number);  // a numeric string reaches past 127
    all += std::string{0, 0, 1, 4, static_cast<char>(text.size())} + text;
    all += std::string{2, static_cast<char>(200), 0} + std::string{2, static_cast<char>(200), 0};
  }
  Write("cinematicscript", "every-number", all);
  // First person, a resolution switch, a negative grid and a stop.
  Write("cinematicscript", "first-person",
        std::string{3, 0, 1, 1, 1} + std::string{0, 0, 1, 2, 5} + std::string{5, 0, 1, 2, 1} +
            std::string{6, 0, 1, 4, 2, '-', '3'} + std::string{1, 0, 0} + std::string{7, 0, 0});
}

// Benchmark script calls: function (6 ends the scene), clock step, argument
// count, then kinds and values (2 a small number, 3 a double's bits, 4 a
// string).
// The session's script rows: function, argument count, then kinds and
// values (4 a short string, 5 the trap, 6 a parameter table).
void SessionScriptCalls() {
  // An add-on of type 3 with a number and a string parameter, then its
  // lookup; the numbers as numeric strings.
  Write("sessionscript", "addon",
        std::string{3,   2, 4, 5, 'g', 'u', 'n', 'x', '1', 6,   2, 4, 4,   'T', 'y', 'p',
                    'e', 2, 3, 4, 5,   'R', 'a', 'n', 'g', 'e', 4, 3, '1', '.', '5'} +
            std::string{4, 2, 4, 5, 'g', 'u', 'n', 'x', '1', 4, 5, 'R', 'a', 'n', 'g', 'e'} +
            std::string{0, 1, 4, 1, '2'} + std::string{1, 1, 2, 7} + std::string{2, 1, 4, 2, '4', '2'});
  // The trap as the name and the table, a NaN sector and a table with a
  // NaN key.
  Write("sessionscript", "hostile",
        std::string{3, 2, 5, 5} + std::string{2, 1, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F} +
            std::string{3, 2, 4, 1, 'n', 6, 1, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F, 2, 1} +
            std::string{4, 2, 5, 5});
}

void BenchmarkScriptCalls() {
  // A run: reset, frames, a weighted scene, an I/O test, the scores.
  Write("benchmarkscript", "run",
        std::string{0, 0, 0} + std::string{3, 4, 0} + std::string{2, 1, 1, 4, 1, '2'} + std::string{3, 1, 0} +
            std::string{6, 4, 0} + std::string{1, 0, 0} + std::string{4, 0, 1, 2, 0} + std::string{4, 0, 1, 2, 1} +
            std::string{5, 0, 0});
  // A NaN weight, an index out of range and a zero frame time.
  Write("benchmarkscript", "hostile",
        std::string{2, 0, 1, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F} + std::string{6, 0, 0} +
            std::string{4, 0, 1, 2, 7} + std::string{4, 0, 1, 4, 1, 'x'} + std::string{3, 0, 0});
}

// The scripts' input-device functions: function, argument count, then kinds
// and values (kind 5 a command name, 6 the 1 MB string, 7 a table, 8 the
// trap, 9 a number from the target's table of hostile numbers).
void InputLibraryCalls() {
  std::string calls;
  for (int f = 0; f < 65; ++f) calls += std::string{static_cast<char>(f), 3, 9, 6, 9, 7, 9, 9};
  // Sixteen calls a file: what one input runs.
  for (size_t at = 0, part = 1; at < calls.size(); at += 16 * 8, ++part)
    Write("inputlibs", part == 1 ? "every-function" : "every-function-" + std::to_string(part),
          calls.substr(at, 16 * 8));
  // Touch regions of priorities 5, 1, 5 with both names and one, the discs
  // shown, one resized and one destroyed; a trackpad.
  const std::string named =
      std::string{5, 0, 5, 1, 5, 2} + std::string{1, 1, 1, 0, 1, 1, 1, 0, 1, 1} + std::string{1, 1};
  const std::string rect = std::string{9, 6, 9, 6, 9, 8, 9, 8};
  Write("inputlibs", "regions",
        std::string{37, 14} + named + rect + std::string{9, 10} + std::string{37, 14} + named + rect +
            std::string{9, 7} + std::string{37, 14, 5, 0, 0} + std::string{5, 2, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1} +
            rect + std::string{9, 10} + std::string{39, 2, 9, 5, 9, 7} +
            std::string{38, 5, 9, 6, 9, 8, 9, 8, 9, 8, 9, 8} + std::string{40, 1, 9, 6} + std::string{34, 13} + named +
            rect + std::string{36, 1, 9, 9});
  // Joystick and control numbers NaN, the infinities, 1e300, -1 and 2^40; a
  // 1 MB string, a table and the trap as names, commands and priority.
  std::string hostile;
  for (char n : {0, 1, 2, 3, 5, 14}) {
    hostile += std::string{3, 1, 9, n} + std::string{14, 2, 9, 6, 9, n} + std::string{20, 2, 9, n, 9, 13};
  }
  hostile += std::string{37, 14, 6, 7, 8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 0, 9, 3, 9, 4, 9, 1, 9, 2, 4, 1, 'x'};
  hostile +=
      std::string{49, 3, 9, 0, 9, 3, 9, 1} + std::string{53, 1, 4, 1, 'x'} + std::string{27, 4, 9, 6, 9, 7, 9, 0, 9, 3};
  Write("inputlibs", "hostile", hostile);
  // The cursor: image 1 selected, a texture name that does not load, image
  // 0 coloured additively (alpha -1), hot spot and size, hidden and shown,
  // the position read; the head-steered mode on and asked.
  Write("inputlibs", "cursor",
        std::string{55, 1, 2, 1} + std::string{55, 1, 4, 3, 'a', '.', 'b'} +
            std::string{57, 5, 2, 0, 2, 1, 2, 0, 2, 0, 9, 5} + std::string{58, 2, 9, 7, 9, 7} +
            std::string{59, 2, 2, 48, 2, 40} + std::string{61, 0} + std::string{60, 0} + std::string{62, 0} +
            std::string{56, 4, 2, 1, 0, 2, 0, 2, 0} + std::string{63, 1, 1, 1} + std::string{64, 0});
}

// gkinterface's clipboard, captcha and cockpit functions: function (0 get
// and 1 set clipboard, 2 draw and 3 check the captcha, 4 cockpit), argument
// count, then kinds and values (kind 4 a short string, 5 a name from the
// target's list, 6 the 1 MB string, 7 a table, 8 the trap, 9 a number from
// the target's table: 0 NaN, 1 and 2 the infinities, 3 1e300, 6 zero, 9 12,
// 10 60, 11 200, 12 4096, 13 4097, 14 1e9).
void AccountScreenLibraryCalls() {
  // A captcha of 200 x 60 at size 12, checked; the clipboard round trip; the
  // cockpit switched on and a model loaded.
  Write("accountscreenlibs", "every-function",
        std::string{2, 3, 9, 11, 9, 10, 9, 9} + std::string{3, 1, 5, 6} +
            std::string{1, 1, 4, 5, 'h', 'e', 'l', 'l', 'o'} + std::string{0, 0} + std::string{4, 1, 1, 1} +
            std::string{4, 1, 5, 0} + std::string{4, 2, 5, 1, 5, 2});
  // Sides 0, 1e9, 4097, NaN and the infinities; letter sizes NaN, 1e300 and
  // 4096; a 1 MB text, a table and the trap for the clipboard, the check and
  // the cockpit.
  std::string hostile;
  for (char side : {6, 14, 13, 0, 1, 2}) hostile += std::string{2, 3, 9, side, 9, 10, 9, 9};
  for (char size : {0, 3, 12}) hostile += std::string{2, 3, 9, 12, 9, 12, 9, size};
  for (char f : {1, 3, 4}) hostile += std::string{f, 2, 6, 6} + std::string{f, 1, 7} + std::string{f, 2, 8, 8};
  Write("accountscreenlibs", "hostile", hostile);
}

// The options screens' functions: function, argument count, then kinds and
// values (kind 5 a driver or command name, 6 the 1 MB string, 7 a choice
// table of entries each a kind and value, 8 the trap, 9 a number from the
// target's table of hostile numbers, 10 a table of 10^5 entries).
void OptionLibraryCalls() {
  // NaN, infinity, 1e300, "5", an empty table and the name "+Fire".
  const std::string choices = std::string{7, 6, 4, 0, 4, 1, 4, 3, 1, 5, 2} + std::string{0, 4};
  std::string calls;
  for (char f = 0; f < 40; ++f) calls += std::string{f, 2} + choices + std::string{5, static_cast<char>(f % 12)};
  const size_t call = 2 + choices.size() + 2;
  for (size_t at = 0, part = 1; at < calls.size(); at += 16 * call, ++part)
    Write("optionlibs", part == 1 ? "every-function" : "every-function-" + std::to_string(part),
          calls.substr(at, 16 * call));
  // A key, a joystick axis and a button bound to one command, walked,
  // looked up, unbound; the joysticks rescanned.
  Write("optionlibs", "binds",
        std::string{10, 2, 9, 0, 5, 4} + std::string{10, 2, 2, 97, 5, 4} + std::string{12, 3, 2, 0, 2, 10, 5, 4} +
            std::string{12, 3, 2, 0, 2, 14, 5, 5} + std::string{9, 1, 5, 4} + std::string{15, 1, 2, 97} +
            std::string{13, 1, 5, 8} + std::string{14, 1, 9, 15} + std::string{11, 1, 5, 4} + std::string{25, 0} +
            std::string{12, 3, 9, 3, 9, 0, 5, 5});
  // Long tables and the trap as choices, huge strings as names, missing
  // arguments where a string or table is needed.
  std::string hostile;
  for (char f : {1, 4, 6, 8, 34, 39}) hostile += std::string{f, 1, 10} + std::string{f, 1, 8};
  hostile += std::string{9, 1, 6} + std::string{26, 1, 6} + std::string{36, 1, 6} + std::string{1, 1, 9, 0} +
             std::string{9, 0} + std::string{13, 1, 0};
  Write("optionlibs", "hostile", hostile);
}

// gkinterface's level-graphics, scene, frame, command and effects functions:
// function, argument count, then kinds and values (5 a name from the
// target's list, 6 the 1 MB string, 7 a table of entries each a key kind
// and a value, 8 the trap, 9 a vector, 10 a number from the target's table
// of hostile numbers: 7 is 0, 8 is 1, 10 is 256, 11 is 257).
void LevelGfxLibraryCalls() {
  // Names, a vector and the table {"IntroLoaderTextures", speed = 3}.
  const std::string args = std::string{5, 1, 5, 2, 9, 7, 1} + std::string{7, 2, 0, 4, 0, 1, 3, 2, 3};
  std::string calls;
  for (char f = 0; f < 26; ++f) calls += std::string{f, 4} + args;
  const size_t call = 2 + args.size();
  for (size_t at = 0, part = 1; at < calls.size(); at += 16 * call, ++part)
    Write("levelgfxlibs", part == 1 ? "every-function" : "every-function-" + std::to_string(part),
          calls.substr(at, 16 * call));
  // Sector 256, again (kept), unloaded, 257 with the flag, a storm, fog,
  // the loading picture shown and hidden, unloaded.
  Write("levelgfxlibs", "level",
        std::string{5, 1, 10, 10} + std::string{5, 1, 10, 10} + std::string{6, 0} + std::string{5, 2, 10, 11, 10, 8} +
            std::string{7, 1, 1, 1} + std::string{9, 3, 10, 8, 10, 9, 9, 7, 1} + std::string{8, 1, 1, 0} +
            std::string{2, 1, 10, 7} + std::string{2, 1, 1, 1} + std::string{2, 1, 10, 9} + std::string{6, 0});
  // Frozen, then a script-driven frame of every step, then real time.
  Write("levelgfxlibs", "frames",
        std::string{11, 1, 10, 5} + std::string{13, 0} + std::string{14, 1, 10, 8} + std::string{15, 1, 10, 0} +
            std::string{15, 0} + std::string{16, 0} + std::string{18, 0} + std::string{17, 0} + std::string{19, 0} +
            std::string{0, 3, 9, 7, 1, 9, 8, 2, 9, 8, 3} + std::string{1, 1, 9, 6, 0} + std::string{11, 1, 10, 7});
  // Command lines and files: a short one, a self-calling alias, 1 MB ones.
  Write("levelgfxlibs", "commands",
        std::string{20, 1, 5, 5} + std::string{20, 1, 5, 6} + std::string{21, 1, 5, 1} + std::string{20, 1, 6} +
            std::string{21, 1, 6} + std::string{22, 0});
  // An entry with a key and a parameter table, read back; a list; three
  // arguments; the trap as the name.
  Write("levelgfxlibs", "effects",
        std::string{23, 4, 5, 1, 5, 2, 5, 3, 7, 1, 1, 3, 2, 3} + std::string{25, 1, 5, 1} + std::string{24, 1, 5, 4} +
            std::string{24, 1, 5, 0} + std::string{23, 3, 5, 1, 5, 2, 5, 3} + std::string{23, 4, 8, 5, 2, 0, 7, 0});
  // Numbers where vectors go, a string where the flag goes, NaN, the
  // infinities and 1e300 as sizes, angles and steps.
  Write("levelgfxlibs", "hostile",
        std::string{0, 3, 10, 0, 10, 1, 10, 2} + std::string{5, 2, 10, 7, 4, 1, 'x'} + std::string{15, 1, 4, 1, 'x'} +
            std::string{3, 4, 10, 0, 10, 1, 10, 2, 10, 3} + std::string{12, 1, 10, 0} + std::string{11, 1, 10, 3} +
            std::string{11, 1, 10, 4} + std::string{1, 1, 8} + std::string{9, 3, 8, 8, 8} + std::string{2, 1, 10, 3});
  // A step of 1e300 ms, then ticks: the override time once overflowed.
  Write("levelgfxlibs", "step-overflow", std::string{11, 1, 10, 3} + std::string{13, 0} + std::string{13, 0});
}

// What the engine reads from the scripts and the Game frame-rate, browser
// and picking functions: operation (0-10 a function, 11 and up the
// scripts' answers to one question, by the operation modulo 7), argument
// count, then kinds and values (5 a web or file address, 8 a vector).
void ScriptAnswerCalls() {
  const std::string quarter = std::string{3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xB0), 0x3F};  // 0.0625
  std::string calls;
  for (int f = 0; f < 11; ++f) calls += std::string{static_cast<char>(f), 2, 2, 60, 5, 1};
  Write("scriptanswers", "every-function", calls);
  // Show the text, four frames of 0.0625 s with the graph on, pick the centre.
  std::string frames = std::string{3, 0} + std::string{6, 0};
  for (int i = 0; i < 4; ++i) frames += std::string{9, 1} + quarter;
  frames += std::string{
      10,  2, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xE0), 0x3F, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xE0),
      0x3F};  // 0.5, 0.5
  Write("scriptanswers", "frames", frames);
  // Every question answered by a number, a string and a vector; then a
  // palette of three vectors and a number, and skins of two names.
  std::string answers;
  for (int q = 11; q < 18; ++q) answers += std::string{static_cast<char>(q), 3, 2, 7, 4, 2, 'a', 'b', 8, 1, 2};
  answers += std::string{13, 4, 8, 1, 0, 8, 0, 1, 8, 1, 1, 2, 9};
  answers += std::string{12, 2, 4, 3, 'o', 'n', 'e', 4, 1, '7'};
  Write("scriptanswers", "answers", answers);
  // NaN, -inf and the hostile table for every operation.
  std::string hostile;
  for (int f = 0; f < 18; ++f) {
    hostile += std::string{static_cast<char>(f), 3};
    hostile += std::string{3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F};                     // NaN
    hostile += std::string{3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF0), static_cast<char>(0xFF)};  // -inf
    hostile += std::string{7};
  }
  Write("scriptanswers", "hostile", hostile);
}

// Bind scripts: the console's bind, print and load commands over hostile
// names, and a saved bind section as the game writes it.
// ---- joysticks ----

std::string JsEvent(int16_t value, uint8_t type, uint8_t number) {
  std::string out(8, '\0');
  std::memcpy(&out[4], &value, 2);
  out[6] = static_cast<char>(type);
  out[7] = static_cast<char>(number);
  return out;
}

void Joysticks() {
  // Axis count and codes (X, Y, RZ, the first hat pair), buttons, piece size.
  const std::string node = std::string("\x05\x00\x01\x05\x10\x11", 6) + "\x0c\x08";
  Write("joystickevents", "initial-state",
        node + JsEvent(0, 0x82, 0) + JsEvent(0, 0x82, 1) + JsEvent(0, 0x81, 0) + JsEvent(1, 1, 3));
  Write("joystickevents", "hat-and-extremes",
        node + JsEvent(32767, 2, 0) + JsEvent(-32768, 2, 1) + JsEvent(-32767, 2, 4) + JsEvent(32767, 2, 3) +
            JsEvent(0, 2, 4) + JsEvent(1, 1, 40) + JsEvent(5, 2, 200));
  Write("joystickevents", "partial-record", std::string("\x02\x00\x01\x20\x03", 5) + JsEvent(100, 2, 0) + "abc");

  auto sections = [](const std::string& profiles, const std::string& settings) {
    std::string out;
    out += static_cast<char>(profiles.size() & 0xFF);
    out += static_cast<char>(profiles.size() >> 8);
    return out + profiles + settings;
  };
  Write("joysticksections", "profile-and-settings",
        sections("[Fuzz Stick]\nbinds=missing.cfg\nxaxisdeadzone=20\nxaxismindeadzone=-3\nJOYBUTTON1=Quit\n"
                 "JOYPOV3LEFT=Turn\nJAxisinvert=1\n",
                 "[Fuzz Stick]\nenabled=0\nbinds=-\nJOYX=Turn\nJOYAXISJ=Nope\nRzaxissaturation=80\n"
                 "Rzaxisminsaturation=-70\nJOYBUTTON31=+Shoot1\n[XInput Gamepad Controller]\nJOYBUTTON0=Quit\n"));
  Write("joysticksections", "empty", sections("", ""));
  Write("joysticksections", "long-values",
        sections("[Fuzz Stick]\nJOYX=" + std::string(400, 'T') + "\n", "[Fuzz Stick]\nbinds=" + std::string(300, 'b')));
}

void BindFiles() {
  Write("bindfile", "commands",
        std::string("bind\n"
                    "bind a\n"
                    "bind F1 \"\"\n"
                    "bind a b c\n"
                    "bind JOY16X Turn\n"
                    "bind JOY99999999999999999999999999999999X Turn\n"
                    "bind ChordXY CameraToggle; bind ChordL2R2 NONE\n"
                    "print 0; print 3; print 2; print\n"
                    "load; load wgaf.cfg missing.cfg\n"
                    "+MLook; -MLook; MLookToggle\n"
                    "bind \xc3"
                    "\xa9"
                    " Activate\n"
                    "bind ACCELZ \"\"\n"));
  Write("bindfile", "saved-section",
        std::string("alias go \"Activate\"\n"
                    "bind \"a\" +Shoot1\n"
                    "bind '\"' Activate\n"
                    "bind F1 Help\n"
                    "bind LMBUTTON +Shoot2\n"
                    "bind TOUCH3 +Shoot3\n"
                    "bind MOUSEX Turn\n"
                    "bind MOUSEY Pitch\n"
                    "bind ACCELX Roll\n"
                    "bind \"b\" Missing\n"
                    "bind JOY1BUTTON3 +Turbo\n"
                    "bind JOY0POV2LEFT +StrafeLeft\n"
                    "set mlook 1\n"));
  Write("bindfile", "unterminated-quote", std::string("bind \"\n"));
}

// Ships: the radius choice, the engine time, mesh nodes, "ActivePorts", states.
void Ships() {
  auto* hull = new GKMesh;
  hull->m_radius = 7;
  RegisterMesh(hull->AddRef(), "hull");
  obbtest::Fixture model = obbtest::TreeOver({{-5, -5, -5}, {5, -5, -5}, {0, 5, 5}}, {{0, 1, 2}});
  model.radius = 10;
  const std::vector<uint8_t> modelBytes = model.Bytes();
  VfsAddMemoryFile("gaf/hull.obb", modelBytes.data(), modelBytes.size());
  struct Node {
    const char* name;
    const char* description;
    uint8_t flags;
  };
  const Node nodes[] = {{"gun", "Type = 1", 0},
                        {"exhaust", "Type = 5 ; Name = sparks ; Index = 6 ; Scale = 2", 0},
                        {"smoke", "7", 0},
                        {"turret", "Type=3;Name =t", 1}};
  const std::string ports = "gun=gun,1|rear gun=turret,3|missing=nowhere,2";
  for (const Node& n : nodes) {
    MeshAttachment node;
    node.name = n.name;
    node.properties = n.description;
    node.type = n.flags;
    hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
  }
  ParameterMap params;
  params.Set("MeshName", "hull");
  params.Set("MeshFile", "gaf/hull.dfs");
  params.Set("ActivePorts", ports.c_str());
  StdShip prototype(params);
  _object record;
  record.id = MakeObjectKey(2, 1);
  record.classId = 5;
  record.position = {100, -20, 3};
  record.velocity = {10, 0, -4};
  record.angularVelocity = {0, 0.5f, 0};
  auto* ship = static_cast<StdShip*>(prototype.Clone());
  ship->AddRef();
  ship->SetTrajectory(&record);
  const Stream2 compact = Coded([&](EncodeBuffer& b) { ship->WriteState(&b); });
  ship->radius = 500;
  const Stream2 whole = Coded([&](EncodeBuffer& b) { ship->WriteState(&b); });
  ship->Release();

  auto input = [&](uint8_t radius, std::initializer_list<Stream2> states) {
    std::string s = std::string(1, static_cast<char>(radius)) + LE32(4000) + static_cast<char>(std::size(nodes));
    for (const Node& n : nodes)
      s += LE16(static_cast<uint32_t>(std::strlen(n.name))) + n.name +
           LE16(static_cast<uint32_t>(std::strlen(n.description))) + n.description + static_cast<char>(n.flags);
    s += LE16(static_cast<uint32_t>(ports.size())) + ports;
    for (const Stream2& st : states)
      s += static_cast<char>(st.lastBits) + LE16(static_cast<uint32_t>(st.bytes.size())) + st.bytes;
    return s;
  };
  Write("ship", "compact-states", input(2, {compact, compact}));
  Write("ship", "whole-float-states", input(3, {whole}));
  Write("ship", "ports-only", input(0, {}));
  Write("ship", "cut-state", input(2, {{compact.bytes.substr(0, compact.bytes.size() / 2), 0}}));
  hull->m_attachments.clear();
  FreeAllMeshes();
  hull->Release();
}

void ItemStates() {
  const char* const names[] = {"ship", "addon", "flag", "storage", "mission", "generalitem"};
  const std::string groups = "0=gun,rear gun|3=gun|17=missing";
  // The type, the weapon-group text, then states: last bits and a piece.
  auto input = [&](uint8_t typeIndex, std::initializer_list<Stream2> states) {
    std::string s = std::string(1, static_cast<char>(typeIndex)) + LE16(static_cast<uint32_t>(groups.size())) + groups;
    for (const Stream2& st : states)
      s += static_cast<char>(st.lastBits) + LE16(static_cast<uint32_t>(st.bytes.size())) + st.bytes;
    return s;
  };
  InventoryItemManager manager;
  RegisterItemTypeCreators(manager);
  for (uint8_t i = 0; i < std::size(names); ++i) {
    ParameterMap params;
    params.Set("Name", names[i]);
    params.Set("DefaultWeaponGroups", groups.c_str());
    DefDescription head;
    head.name = names[i];
    head.className = names[i];
    const uint32_t type = manager.DefineItem(head, params, InventoryItemManager::kHashedId);
    InventoryItemHandle item = manager.CreateItem(type);
    if (!item.Get()) continue;
    const Stream2 state = Coded([&](EncodeBuffer& b) { item->GetState(&b); });
    Write("itemstate", std::string(names[i]) + "-state", input(i, {state, state}));
    Write("itemstate", std::string(names[i]) + "-cut", input(i, {{state.bytes.substr(0, state.bytes.size() / 2), 0}}));
  }
}

void TestServer() {
  // The account file behind a 16-bit length, then data messages.
  const std::string account =
      "pilot 0123456789abcdef $2y$08$abcdefghijklmnopqrstuuOrN0f4k3h4sh0fs1xtyCh4r4ct3rsXYZab\n";
  auto input = [&](const std::string& file, std::initializer_list<std::string> messages) {
    std::string s = LE16(static_cast<uint32_t>(file.size())) + file;
    for (const std::string& m : messages) s += LE16(static_cast<uint32_t>(m.size())) + m;
    return s;
  };
  Write("testserver", "account-only", input(account, {}));
  Write("testserver", "short-messages", input(account, {std::string("\x01\x00\x02", 3), std::string(40, '\x07')}));
  Write("testserver", "malformed-account", input("pilot zz short\n", {std::string(1, '\0')}));
}

}  // namespace

void TempObjectRecords() {
  // The engine time, then records: kind with last bits, and a piece.
  auto input = [](std::initializer_list<std::pair<int, Stream2>> records) {
    std::string s = LE32(2000);
    for (const auto& [kind, st] : records)
      s += static_cast<char>(kind | st.lastBits << 2) + LE16(static_cast<uint32_t>(st.bytes.size())) + st.bytes;
    return s;
  };
  auto head = [](EncodeBuffer& b, uint16_t serial, uint16_t classId) {
    b.PutShort(3, 7);
    b.PutShort(serial, 8);
    b.PutShort(classId, 10);
  };
  const Stream2 entity = Coded([&](EncodeBuffer& b) {
    head(b, 1, 5);
    for (float v : {10.0f, -20.0f, 30.5f}) b.PutFloat(v, 22);
    b.PutQuaternion(0, 0, 1, 0, 19, 7);
  });
  WGAFObject state;
  state.position = {1, 2, 3};
  const Stream2 object = Coded([&](EncodeBuffer& b) {
    head(b, 2, 5);
    EventBuf inner;
    state.WriteState(&inner);
    inner.FinishWrite();
    b.PutPacket(inner, 12);
  });
  const Stream2 zone = Coded([&](EncodeBuffer& b) {
    head(b, 4, 10000);
    EventBuf inner;
    state.WriteState(&inner);
    inner.FinishWrite();
    b.PutPacket(inner, 12);
  });
  const Stream2 removal = Coded([&](EncodeBuffer& b) {
    b.PutShort(3, 7);
    b.PutShort(2, 8);
  });
  Write("tempobjects", "entity", input({{0, entity}}));
  Write("tempobjects", "object-then-removal", input({{1, object}, {2, removal}}));
  Write("tempobjects", "zone", input({{1, zone}}));
  Write("tempobjects", "cut",
        input({{0, {entity.bytes.substr(0, entity.bytes.size() / 2), 0}},
               {1, {object.bytes.substr(0, object.bytes.size() - 2), 0}}}));
}

// ---- the toolkit ----

void ToolkitInputs() {
  Write("iupattributes", "pairs", "FONT=12, ACTIVE=NO,TITLE=Ok");
  Write("iupattributes", "quoted", "TITLE=\"a, b = c\",SIZE=10x20,EMPTY=\"\",\"QUOTED NAME\"=1");
  Write("iupattributes", "empty-pairs", "A=1,,B,=C, D=");
  Write("iupattributes", "unclosed-quote", "VALUE=\"runs to the end, = and all");
  Write("iupattributes", "long-token", "NAME=" + std::string(300, 'x') + "," + std::string(280, 'N') + "=v");
  Write("iupattributes", "control-and-high-bytes", "\t\x01X\r\n=\xff\"caf\xc3\xa9\"\x7f,Y=\x80z");

  // Steps on a mapped dialog (fuzz/iupmapped.cpp): operation byte, element
  // index, operands. Elements: 0 dlg, 1 box, 2 label, 3 button, 4 radio,
  // 5 t1, 6 t2, 7 single, 8 multi, 9 drop, 10 ctrl, 12 zbox, 14 z2, 15 z3.
  // Names: 0 VALUE, 1 VISIBLE, 2 ACTIVE, 3 REPOPULATELIST, 4-9 rows 1-5, 9,
  // 11 SLIDE, 23 ACTION. A listed value v is (v << 3) | 1: 0 YES, 1 NO,
  // 2 ON, 4 "+-+", 10 z3, 12 t1, 15 destroy-dialog; 5 then a spelled text.
  auto set = [](uint8_t element, uint8_t name, int value) {
    return std::string{'\0', static_cast<char>(element), static_cast<char>(name),
                       static_cast<char>(value < 0 ? 0 : (value << 3) | 1)};
  };
  auto spelled = [](uint8_t element, uint8_t name, const std::string& text) {
    return std::string{'\1', static_cast<char>(element), static_cast<char>(name), '\5',
                       static_cast<char>(text.size())} + text;
  };
  // Command index, then its first word and two more bytes: 0 list select,
  // 1 confirm, 2 click, 8 enter, 11 focus.
  auto command = [](uint8_t element, uint8_t code, uint8_t word) {
    return std::string{'\4', static_cast<char>(element), static_cast<char>(code), static_cast<char>(word), '\0',
                       '\0'};
  };
  auto key = [](uint8_t keyIndex) { return std::string{'\5', '\0', static_cast<char>(keyIndex), '\1'}; };
  auto answer = [](uint8_t index) { return std::string{'\6', '\0', static_cast<char>(index)}; };
  auto tick = [](uint8_t hundredths) { return std::string{'\7', '\0', static_cast<char>(hundredths)}; };
  Write("iupmapped", "radio-values", set(5, 0, 2) + set(6, 0, 2) + set(4, 0, 12) + command(6, 2, 0) + command(5, 2, 0));
  Write("iupmapped", "list-rows",
        set(8, 0, 4) + set(7, 6, -1) + spelled(9, 7, "new") + set(10, 3, 0) + command(7, 0, 2) + command(7, 1, 2) +
            command(8, 0, 1));
  Write("iupmapped", "zbox-slide", set(12, 11, 0) + set(12, 0, 10) + tick(30) + tick(30) + tick(60));
  Write("iupmapped", "visibility", set(1, 1, 1) + set(1, 1, 0) + set(2, 1, -1) + set(12, 2, 1) + set(4, 2, 1));
  Write("iupmapped", "destroying-callbacks",
        set(3, 23, 15) + command(3, 2, 0) + set(7, 0, 4) + command(7, 0, 1) + key(0));
  Write("iupmapped", "keys-and-defaults", answer(2) + key(0) + answer(3) + key(1) + answer(5) + key(8) + key(2) +
                                              command(3, 11, 1) + command(0, 8, 0));
  Write("iupmapped", "spelled-names",
        std::string{'\2', '\7', static_cast<char>(0x80), '\2', '1', '0', '\5', '\1', 'x'} + spelled(9, 0, "7") +
            spelled(8, 0, "++++++++") + spelled(12, 0, "nobody"));
  Write("iupmapped", "repro-rastersize-overflow", Repro("iupmapped-rastersize-overflow.fuzz"));
  Write("iupmapped", "repro-visible-focus-destroy", Repro("iupmapped-visible-focus-destroy.fuzz"));
  Write("iupmapped", "repro-font-list-height-overflow", Repro("iupmapped-font-list-height-overflow.fuzz"));

  // Attribute texts: sizes, keywords, percentages, colours with a blend
  // suffix, rectangles, font sizes.
  Write("iuptexts", "keywords", "HALFxTHIRD");
  Write("iuptexts", "percent", "50%x25%");
  Write("iuptexts", "percent-first", "%50x%");
  Write("iuptexts", "pixels", "300x");
  Write("iuptexts", "colour-blend", "20 50 50 128 +");
  Write("iuptexts", "rectangle", "0.5 0 1 0.25");
  Write("iuptexts", "font", "+2:Play-Bold");
  Write("iuptexts", "huge", "99999999999x-99999999999");
  Write("iuptexts", "long", std::string(60, '1') + "x" + std::string(60, '2'));

  // Canvas line drawings: widths, colours, polylines and breaks.
  Write("canvaslines", "polylines", "w3-10,10-20,10-20,20;30,30");
  Write("canvaslines", "colours", "c255,0,0,255-0,0-5,5;a0,255,0,128-1,1-9,9");
  Write("canvaslines", "partial", "c1,2-w-3,;-,,-7,8-7,8");
  Write("canvaslines", "huge", "w99999999999-2147483647,-2147483648-0,0");

  // Layout files, with the fuzz target's classes framed (cS), pair (nn),
  // tabs (sC), names (N) and plain.
  Write("iupload", "dialog",
        "# a dialog\ndlg = dialog[TITLE=\"Hello\", SIZE=HALFxTHIRD](\n"
        "  vbox(label(\"Name:\"), ok = button(\"Ok\", do_ok), fill()))\nok\n");
  Write("iupload", "every-type",
        "a = hbox(canvas(c), list(l), text(t), multiline(m), toggle('t', t))\n"
        "b = menu(item(\"i\", i), separator(), submenu(\"s\", menu(item(\"j\", j))))\n"
        "c = radio(zbox(user())) d = frame(a) e = color(1, 2, 3) f = image(2, 2, 1, 2, 3, 4)\n"
        "g = hotkeys(\"K_a\", f1, \"K_b\", f2)\n");
  Write("iupload", "classes",
        "framed(label(\"x\"), \"a\", \"b\") pair(left, right) tabs('t', vbox(fill()), hbox(fill()))\n"
        "names(a, b, c) plain()\n");
  Write("iupload", "escapes", "% comment \\n still\nlabel(\"a\\nb\\\"\")\nhb\\ox(label('q'))\n");
  Write("iupload", "errors", "hbox()\n");
  Write("iupload", "unclosed", "dialog(label(\"a\")\n");
  Write("iupload", "missing-bracket", "label[TITLE=\"]\"");
  Write("iupload", "large-image", "image(4097, 4097, 0)");
  // Boxes nested some hundreds deep, for the mutations to deepen.
  std::string nested;
  for (int i = 0; i < 256; ++i) nested += i % 2 ? "hbox(" : "vbox(";
  Write("iupload", "nested", nested + "fill()" + std::string(256, ')') + "\n");

  // Hash table operations: op, key byte, key text (string keys of 8 and
  // more), value byte (sets).
  auto op = [](uint8_t code, uint8_t keyByte, const std::string& text, int value) {
    std::string o{static_cast<char>(code), static_cast<char>(keyByte)};
    o += text;
    if (value >= 0) o += static_cast<char>(value);
    return o;
  };
  std::string growth(1, static_cast<char>(1 << 1));  // string keys, 101 buckets
  for (int i = 0; i < 60; ++i) {
    const std::string key = "key" + std::to_string(100 + i);  // six bytes each
    growth += op(i % 2 ? 0 : 1, static_cast<uint8_t>(24 + key.size()), key, i);
  }
  growth += op(4, 0, "", -1);
  for (int i = 0; i < 60; i += 3) growth += op(2, static_cast<uint8_t>(24 + 6), "key" + std::to_string(100 + i), -1);
  growth += op(4, 0, "", -1);
  Write("itable", "growth", growth);

  std::string colliding(1, static_cast<char>(0));  // string keys, 31 buckets
  for (uint8_t k = 0; k < 8; ++k) colliding += op(0, k, "", k);
  for (uint8_t k = 0; k < 8; ++k) colliding += op(0, k, "", k);  // same texts: copies kept
  colliding += op(1, 1, "", 3) + op(3, 1, "", -1) + op(2, 0, "", -1) + op(4, 0, "", -1);
  Write("itable", "colliding-keys", colliding);

  std::string pointerKeys(1, static_cast<char>(1));  // pointer keys, 31 buckets
  for (int k = 0; k < 64; ++k) pointerKeys += op(k % 2, static_cast<uint8_t>(k * 17), "", k);
  pointerKeys += op(4, 0, "", -1) + op(2, 0x10, "", -1) + op(2, 0x00, "", -1) + op(4, 0, "", -1);
  Write("itable", "pointer-keys", pointerKeys);
}

// Font descriptions, and texts for the text widget's layout behind their
// settings bytes (flags, parent width / 4, font height, highlighted index,
// prefix length + 1, point x / 3, point y / 2).
void FontInputs() {
  Write("fontdescription", "testfont", fontmaker::TestFontFiles().description);
  std::string twoPages = "# two pages\n10 2 16\n";
  for (int c = 32; c < 128; ++c)
    twoPages += std::to_string(c % 2) + " " + std::to_string(c) + " 3 " + std::to_string(c % 7 + 1) + " 1 5\r\n";
  Write("fontdescription", "two-pages-crlf", twoPages);
  Write("fontdescription", "short-lines", "# c\n1 1 12\n0 5\n\n3\n");
  Write("fontdescription", "zero-height-then-record", "7 8\n0 0 0 8 0 8\n\n1 1 0\n");
  const auto layout = [](uint8_t flags, uint8_t width, uint8_t height, uint8_t highlight, uint8_t prefix, uint8_t x,
                         uint8_t y, const std::string& text) {
    std::string s;
    for (uint8_t b : {flags, width, height, highlight, prefix, x, y}) s.push_back(static_cast<char>(b));
    return s + text;
  };
  Write("textlayout", "plain", layout(0, 100, 16, 255, 4, 10, 15, "hello world"));
  Write("textlayout", "wrapped-indented", layout(3, 20, 16, 4, 9, 30, 20, "hello world, this wraps\tand\nstarts anew"));
  Write("textlayout", "escapes", layout(1, 50, 24, 255, 0, 0, 0, "\x7f" "ff0000red\x7f" "00ff00green\x7fo back\x7f"));
  Write("textlayout", "centred-unknown-bytes", layout(4, 200, 12, 1, 3, 40, 0, "a\xc8\x01 b"));
  Write("textlayout", "right-unsnapped", layout(8 | 16, 255, 40, 2, 6, 90, 10, "right aligned - hyphen-ated"));
}

// Edit-field steps: an operation byte and its operands (fuzz/editinput.cpp).
void EditInputs() {
  const auto text = [](const std::string& t) { return std::string(1, static_cast<char>(t.size())) + t; };
  std::string typing;
  for (char c : std::string("hello world")) typing += std::string{'\0', c};
  Write("editinput", "typing-and-keys", typing + std::string{'\1', 8, '\1', 4, '\0', '\xe9', '\1', 6});
  Write("editinput", "paste-escape-into-line", std::string{'\2'} + text("a\x7f" "ff0000b\nc\r") + std::string{'\0', 'x'});
  Write("editinput", "maximum-then-caret",
        std::string{'\3'} + text("hello world") + std::string{'\5', 5, 0, '\4', '\xff', '\xff', '\4', 99, 0});
  Write("editinput", "multiline-scrolling",
        std::string{'\6', 1, '\7'} + text("one\ntwo\nthree\nfour\nfive\nsix") +
            std::string{'\1', 9, '\1', 11, '\13', 5, 0, 0, 0, 0, 0, 0, 0, '\6', 8, '\1', 8, '\1', 4});
  Write("editinput", "password-cut-and-label",
        std::string{'\6', 4, '\3'} + text("secret") + std::string{'\0', 24, '\12'} + text("Name") +
            std::string{'\11', 30, 20, '\10', 9, 10, 40});
}

// Image widgets behind their settings: a style byte and fourteen floats
// (parent x, y, width, height; size; border scales; slice fractions; bar
// value and range factor), then the image string.
void ImageWidgetInputs() {
  const auto widgets = [](uint8_t style, std::initializer_list<float> floats, const std::string& image) {
    std::string s(1, static_cast<char>(style));
    for (float f : floats) {
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    }
    return s + image;
  };
  Write("imagewidgets", "colour-nine-slice", widgets(0, {0, 0, 100, 100, 200, 60, 64, 64, 0.25f, 0.25f, 0.75f, 0.75f, 0.5f, 1}, "c255,0,0"));
  Write("imagewidgets", "swapped-range-vertical", widgets(2 | 1 | 4, {50, 20, 80, 300, 40, 400, 16, 32, 0.1f, 0.2f, 0.7f, 0.6f, 0.3f, 2}, "c1"));
  Write("imagewidgets", "mirrored-cut-plain", widgets(1 | 0x80, {-40, -40, 60, 60, 100, 100, 10, 10, 0.5f, 0.5f, 0.5f, 0.5f, -1, 0}, "cockpit"));
  Write("imagewidgets", "upside-down-empty-range", widgets(3 | 4, {0, 0, 1920, 1080, 5, 5, 1000, 1000, 0, 0, 1, 1, 1, std::numeric_limits<float>::infinity()}, "c300,-5,1024"));
}

// Steps on the game controls: the tree's node language, the tabs' pages,
// sides and clicks, the split box's sizes and bar drags, the position box's
// refresh; controls destroyed between steps and from a tab change.
void GameControlInputs() {
  Write("gamecontrols", "tree-nodes",
        "t ADDLEAF=a\nt ADDBRANCH1=b\nt ADDLEAF2=c\nt VALUE=3\nt ADDLEAF1=d\nt DEPTH2=4\nt NAME=n\n"
        "t STATE2=COLLAPSED\nt COLOR3=1 2 3 4\nt IMAGE2=pic.png\nt IMAGEEXPANDED1=x\nt SETTOP=2\n"
        "g tCOLOR3\ng tKIND\ng tPARENT4\ng tSTATE1\nt DELNODE1=SELECTED\nt DELNODE=MARKED\n"
        "t ADDEXPANDED=NO\nt IMAGELEAF=\nt VALUE=-1\ng tDEPTH\nt DELNODE=ALL\nr\n");
  Write("gamecontrols", "tabs-pages",
        "a TABTYPE=LEFT\nr\na VALUE=##$$@TABSNAME1\na FGCOLOR=255 0 0\na REPAINT=YES\na TABTYPE=BOTTOM\n"
        "a ALIGNMENT=SE\na ACTION=x\ng aVALUE\na TABTYPE=RIGHT\nr\na TABS_DATA=junk\na VISIBLE=NO\n");
  Write("gamecontrols", "split-drags",
        "b 0 100,100\nb 2 140,100\nb 2 10,100\nb 1 10,100\ns DIRECTION=NORTH\nr\nb 0 5,50\nb 2 5,0\n"
        "b 3 0,0\ns RASTERSIZE=300x200\ns SIZE=HALFxTHIRD\ns COLOR=9 9 9\ns DIRECTION=up\ng sEXPAND\n"
        "s RASTERSIZE\nb 2 0,0\n");
  // Tabs clicked, one tab change destroying the tabs and one the dialog;
  // controls destroyed between steps, and the steps that find them gone.
  Write("gamecontrols", "tabs-destroyed",
        "k 1\nk 0\nk 7\nk -1\na TABCHANGE_CB=destroy-self\nk 1\nk 0\nr\n");
  Write("gamecontrols", "destroyed-between",
        "a TABCHANGE_CB=destroy-dialog\nt ADDLEAF0=leaf\nz s\nb 0 5,5\nz t\nt VALUE=0\nk 1\nr\nz w\nk 0\n");
  Write("gamecontrols", "position-box", "c REFRESH\nc REFRESH=1\nc __cbox_box=x\nc REFRESH\ng cEXPAND\nr\n");
  Write("gamecontrols", "navigation-map",
        "n UNIMAP=maps/none.lua\nn SECTORMAP\nn CURRENTID=300\nn CLICKEDID=-1\nn CLICKEDID\nn LOCK=YES\n"
        "n LOCK=maybe\nn COLOR300=255 0 0\nn COLOR=1 2 3\nn COLORx7=1\nn NAVMAP_DATA=junk\nn RASTERSIZE=100x50\n"
        "r\ng nRASTERSIZE\ng nNAVMAP_DATA\n");
}

// The table iup's functions: a Scanf format (16-bit length, its text), then
// calls of every function byte, each with its arguments (a kind byte and its
// bytes): handles and texts, numbers, image rows and lists.
void IupScriptInputs() {
  const auto piece = [](const std::string& text) {
    return std::string{static_cast<char>(text.size() & 0xFF), static_cast<char>(text.size() >> 8)} + text;
  };
  const std::string formats[] = {"Entry\nName:%20.10%s\nCount:%5.5%d\nRate:%8.8%5.2lf\n", "T\nA%3.3%hx\n",
                                 "T\nA%5.5%d %s\n", "Title only\n"};
  const std::string argumentSets[] = {
      std::string{3, 4, 0, 3, 5, 'T', 'I', 'T', 'L', 'E', 3, 1, 'x'},  // handle, name, value
      std::string{2, 4, 1, 2, 7},                                       // handle, small number
      std::string{2, 6, 2, 2, 1, 2, 3, 4, 7, 2, 0, 1, 3, 1, 5, 1, 9},  // image rows, colours
      std::string{8, 2, 2, 3, 1, 'p', 2, 3, 7, 2, 1, 'a', 1, 2, 4, 2, 0, 2, 1, 2, 2, 7, 1, 1, 1},  // a list dialog
      std::string{2, 5, 3, 1, 'x'},                                     // a dead handle
      std::string{1, 3, 12, 'T', '\n', 'A', '%', '5', '.', '5', '%', 'd', '\n', '1', '2'},  // a Scanf
  };
  int file = 0;
  for (const std::string& arguments : argumentSets) {
    std::string calls;
    for (int f = 0; f < 128; ++f) calls += std::string(1, static_cast<char>(f)) + arguments;
    Write("iupscript", "calls-" + std::to_string(file), piece(formats[file % 4]) + calls);
    ++file;
  }
}

// Steps on the matrix, the radar, the calibrator and the progress bar:
// lines, columns, cells, colours and marks; clicks, edits and title clicks;
// the radar's looks and modes; the calibrator's limits and drags; controls
// destroyed between steps.
void GridControlInputs() {
  Write("gridcontrols", "matrix-cells",
        "m NUMCOL=3\nm NUMLIN=4\nm 1:2=hello\nm 2:3=a much wider text than the column\nm 0:1=title\nm 3:0=line\n"
        "m WIDTH2=40\nm HEIGHT1=30\nm ALIGNMENT1=ALEFT\nm ALIGNMENT2=ARIGHT\nm FGCOLOR1:2=255 0 0\n"
        "m BGCOLOR*:2=0 255 0\nm BGCOLOR2:*=1 2 3 -1\nm FGCOLOR0:*=9 9 9\nm SHOW3:2\nm SHOW3:2=1\ng m1:2\n"
        "g mNUMCOL\nm ADDCOL=2\nm ADDLIN=1\nm DELLIN=2-2\nm DELCOL=1--1\nm 2:1=(iupluaauto nothing)\n"
        "m NUMLIN_VISIBLE=6\nm VSCROLLVISIBILITY=YES\nm FGCOLOR\nm BGCOLOR=1 1 1\n");
  Write("gridcontrols", "matrix-input",
        "m NUMCOL=2\nm NUMLIN=3\nm 2:2=x\nc 117 1 2\ng mVALUE\nc 121 1 2\ne 148\nc 117 0 0\nc 121 0 1\n"
        "e 149\nc 121 0 1\ne 150\nc 118 0 2\nc 168 1 1\nc 170 1 1\nm MARK_MODE=LIN\nm MARKED=L010\n"
        "g mMARKED\nm MARK_MODE=CELL\nm MARKED=110011\ng mMARKED\nm MARK_MODE=COL\nm MARKED=C1\n"
        "g mMARKED\nc 121 0 1\nm DELLIN=1\nc 142 0 0\ne 139\n");
  Write("gridcontrols", "radar-looks",
        "r TYPE=WRAPAROUND\nd\nr BLIPCOLOR5=255 128 0\nr BLIPCOLOR-1=1 2 3\nr BLIPCOLOR24=1 2 3 4\n"
        "r BLIPCOLOR15=1 1 1\nr BLIPSIZE3=9\nr BLIPTEXTURE2=images/x.gtx\nr BLIPSCALE=2\nr TYPE=ARROW\nd\n"
        "r TYPE=LEADOFF\nd\nr TYPE=front\nd\nr UV=0 0 0.5 0.5\nr IMAGEOVER=over.png\nr COLOROVER=1 2 3\n"
        "r PORTID=2\nr ARROWSIZE=48\ng rHASCOLOROVER\nr DATA=junk\nr IMAGE=c1,2,3\nr TYPE\nd\n");
  // The calibrator's limits and a drag of its left dead-zone handle past the
  // centre; the progress bar's values; controls destroyed between steps, and
  // the commands and draws that find them gone.
  Write("gridcontrols", "calibrator-and-bar",
        "j LEFTSAT=-1000\nj LEFTDEAD=-200\nj RIGHTDEAD=600\nj RIGHTSAT=1000\nj CENTER=0\nj 0 70,50\n"
        "j 2 150,50\nj 1 150,50\ng jCENTER\np MINVALUE=0\np MAXVALUE=10\np VALUE=5\np SEGMENTED=YES\n"
        "p ALTVALUE=7\ng pVALUE\n");
  Write("gridcontrols", "destroyed-between",
        "m NUMLIN=3\nc 117 1 1\nz m\nc 117 1 1\ne 148\ng mVALUE\nz j\nj 0 70,50\nz p\np VALUE=1\n"
        "z r\nd\nz w\nm NUMCOL=1\n");
  // Callbacks that destroy their control or its dialog, set for the steps
  // a mutation adds to raise.
  Write("gridcontrols", "callbacks-that-destroy",
        "m NUMLIN=3\nm NUMCOL=3\nm EDITION_CB=destroy-self\nm LEAVEITEM_CB=destroy-dialog\n"
        "m ENTERITEM_CB=destroy-self\nm BGCOLOR_CB=destroy-dialog\nj ACTION=destroy-self\nd\ng mNUMLIN\ng jCENTER\n");
  // Lines grown and cut by the thousand on a grid of the most columns, as
  // often as an input's steps allow: each new line once made a label of its
  // own, which the next cut deleted.
  std::string cycles = "m NUMCOL=256\n";
  for (int i = 0; i < 23; ++i) cycles += "m NUMLIN=16384\nm DELLIN=1-16384\n";
  Write("gridcontrols", "numlin-dellin-cycles", cycles);
}

// Navigation maps built line by line: a universe of linked systems, a
// sector grid walked by keys, and fields and lists of the wrong types.
void MapScriptInputs() {
  Write("mapscript", "universe",
        "K 1 0\ni\nf position v 0 0 0\nf label s Kessar\nf color v 1 1 1\nf desc s home\ni\n"
        "f position v 10 0 0\nf icon s images/star.png\nf label s A very long system name\ni\n"
        "f position v 10 10 0\nf label_offset v 0 1 0\nl n 1\nl n 2\nl s 2\nl n 3\nm bg s space\n"
        "m bgblend s oneone\nm bgcolor v 0.5 0.5 0.5\nm fontsize v 0 0.1 0\nk 3877\nk 3879\nk 9\n");
  Write("mapscript", "sector-keys",
        "K 2 1\ni\nf id n 0\nf position v 0 0 0\ni\nf id n 5\nf position v 5 0 0\ni\nf id n 44\n"
        "f position v 12 2 0\ni\nf id n 240\nf position v 0 15 0\nl n 1\nl n 4\nm bgpos v -1 -1 0\n"
        "m bgsize v 18 18 0\nm bg s x.jpg\nk 3879\nk 3880\nk 3878\nk 3877\nk 7956\nk 7955\nk 9\nk 8035\n");
  Write("mapscript", "wrong-types",
        "i\nf position n 5\ni\nf color s red\nf label t\nf desc b\nf icon n 3\nf id s 12\nl n 9\nl n 1\n"
        "l n 1\nl s x\nl n 2\nx2 s links\nm fontsize t\nm bgblend n 1\n");
  Write("mapscript", "no-items", "x1 n 5\ni\nf position v 1 2 3\n");
}

// ---- element lifetimes ----

// The tables of the element-lifetime search's driver (fuzz/elementlifetimes.lua),
// read from it: the seeds name its calls, kinds, attribute names and values,
// and keep their meaning when a table grows or is reordered.
class LifetimeDriver {
 public:
  LifetimeDriver() {
    std::ifstream in(g_root / "fuzz" / "elementlifetimes.lua", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("\ndefine(\""); at != std::string::npos; at = text.find("\ndefine(\"", at + 1)) {
      const size_t start = at + 9;
      m_calls.push_back(text.substr(start, text.find('"', start) - start));
    }
    m_kinds = Table(text, "kinds");
    m_names = Table(text, "names");
    m_values = Table(text, "values");
  }

  // One step: the call and its three operands.
  std::string Step(const std::string& call, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) const {
    return std::string{static_cast<char>(Place(m_calls, call)), static_cast<char>(a), static_cast<char>(b),
                       static_cast<char>(c)};
  }
  // An element of the kind made with up to two pool elements as children
  // (kNone: no child).
  static constexpr uint8_t kNone = 0x80;
  std::string Make(const std::string& kind, uint8_t first = kNone, uint8_t second = kNone) const {
    return Step("make", Place(m_kinds, kind), first, second);
  }
  std::string Set(uint8_t element, const std::string& name, const std::string& value) const {
    return Step("set", element, Place(m_names, name), Place(m_values, value));
  }
  const std::vector<std::string>& Kinds() const { return m_kinds; }
  // A body of one to four calls, for callbacks, timers, popups and
  // coroutines to run.
  std::string Body(std::initializer_list<std::string> calls) const {
    std::string body = std::string{static_cast<char>(Place(m_calls, "body")), static_cast<char>(calls.size() - 1),
                                   '\0', '\0'};
    for (const std::string& call : calls) body += call;
    return body;
  }

 private:
  static std::vector<std::string> Table(const std::string& text, const std::string& name) {
    const size_t open = text.find("local " + name + " = {");
    const size_t close = text.find('}', open);
    std::vector<std::string> entries;
    for (size_t at = text.find('"', open); at < close; at = text.find('"', at + 1)) {
      const size_t end = text.find('"', at + 1);
      entries.push_back(text.substr(at + 1, end - at - 1));
      at = end;
    }
    return entries;
  }
  static uint8_t Place(const std::vector<std::string>& table, const std::string& entry) {
    const auto found = std::find(table.begin(), table.end(), entry);
    if (found == table.end()) {
      std::fprintf(stderr, "makecorpus: the element-lifetime driver has no \"%s\"\n", entry.c_str());
      std::exit(1);
    }
    return static_cast<uint8_t>(found - table.begin());
  }

  std::vector<std::string> m_calls, m_kinds, m_names, m_values;
};

// The element-lifetime search's dictionary: whole steps on the newest pool
// elements (operands 0xf8 and up), which a mutation can insert anywhere and
// which mean the same wherever they land: every kind made bare, around the
// newest and around the two newest; the newest ones appended, detached,
// destroyed, mapped, shown, hidden and popped up; the names that name other
// elements set to a handle name, and that name given to the newest; inner
// elements reached; callbacks, timers, frames and resets.
void WriteElementLifetimeDictionary(const LifetimeDriver& d) {
  constexpr uint8_t kNewest = 0xf8, kBefore = 0xf9;
  std::string text =
      "# Whole steps of fuzz_elementlifetimes on the newest pool elements, written by\n"
      "# fuzz/corpusgen/makecorpus.cpp from the driver's tables: regenerate it with the\n"
      "# corpus after changing them.\n";
  const auto entry = [&text](const std::string& name, const std::string& step) {
    text += name + "=\"";
    for (const char byte : step) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<uint8_t>(byte));
      text += hex;
    }
    text += "\"\n";
  };
  for (const std::string& kind : d.Kinds()) {
    entry("make_" + kind, d.Make(kind));
    entry("make_" + kind + "_around", d.Make(kind, kNewest));
    entry("make_" + kind + "_around_two", d.Make(kind, kBefore, kNewest));
  }
  entry("append_newest", d.Step("append", kBefore, kNewest));
  entry("append_into_newest", d.Step("append", kNewest, kBefore));
  for (const char* call : {"detach", "destroy", "map", "show", "hide", "popup", "focus", "rows", "key", "command"})
    for (uint8_t back = 0; back < 3; ++back)
      entry(std::string(call) + "_" + std::to_string(back), d.Step(call, static_cast<uint8_t>(kNewest + back), 1, 1));
  for (uint8_t how = 0; how < 7; ++how) entry("reach_" + std::to_string(how), d.Step("reach", kNewest, how));
  entry("sethandle", d.Step("sethandle", kNewest));
  entry("sethandle_before", d.Step("sethandle", kBefore));
  for (const char* name : {"MENU", "PARENTDIALOG", "VALUE", "DEFAULTENTER", "VALUE_HANDLE"})
    entry(std::string("name_") + name, d.Set(kNewest, name, "ko_h1"));
  entry("control_list", d.Set(kNewest, "CONTROL", "YES"));
  entry("cx_end", d.Set(kNewest, "CX", "2147483647"));
  entry("cy_end", d.Set(kNewest, "CY", "-2147483648"));
  for (uint8_t b = 0; b < 4; ++b) entry("callback_" + std::to_string(b), d.Step("callback", kNewest, b, b));
  entry("body", d.Step("body"));
  entry("timer", d.Step("timer", 2));
  entry("frames", d.Step("frames"));
  entry("reset", d.Step("reset"));
  entry("coroutine", d.Step("coroutine"));
  entry("pace_to_newest", d.Step("pace", kBefore, kNewest, 2));
  entry("pace_to_newest_in_a_frame", d.Step("pace", kBefore, kNewest, 0x80));
  entry("pace_beside_newest", d.Step("pace", kNewest, 0x81, 0));
  entry("resume", d.Step("resume"));
  // An attribute that names an element (the driver's list of them, by
  // place: the toolkit's table comes first) set on the newest, naming the
  // one before it, itself (its dialog shown after), or the one before by a
  // cell's name, shown; the byte behind the step picks the handle name.
  for (uint8_t which = 0; which < 12; ++which) {
    const std::string name = "name_" + std::to_string(which);
    entry(name, d.Step("name", kNewest, which, kBefore) + std::string(1, '\0'));
    entry(name + "_itself", d.Step("name", kNewest, which, kNewest) + std::string(1, '\x40'));
    entry(name + "_auto", d.Step("name", kNewest, which, kBefore) + std::string(1, '\x4c'));
  }
  entry("owner_itself", d.Step("owner", kNewest, kNewest));
  entry("owner_before", d.Step("owner", kNewest, kBefore));
  entry("owner_after", d.Step("owner", kBefore, kNewest));
  entry("owner_before_scrolled", d.Step("owner", kBefore, kNewest, 1));
  // Any function of iup (the step's first operand picks it) on the newest
  // element, on the two newest, and on the newest with two numbers.
  entry("call_newest", d.Step("call", 0, 1) + std::string(1, '\xc0'));
  entry("call_two_newest", d.Step("call", 0, 2) + std::string("\xc0\xc8"));
  entry("call_newest_numbers", d.Step("call", 0, 3) + std::string("\xc0\x0a\x12"));
  // A shown dialog whose tabs or zbox hold dialog pages (one or two), the
  // first page's text focused and given a focus callback that ends one
  // thing or another; the newest tree moved into a new box, mapped or
  // shown; a focus callback (or any the binding registered) on the newest
  // ending one thing or another; a menu's submenu given another owner.
  for (uint8_t b = 0; b < 4; ++b) entry("pages_" + std::to_string(b), d.Step("pages", 0, b, 0));
  for (uint8_t callback = 1; callback < 3; ++callback)
    for (uint8_t end = 0; end < 7; ++end)
      entry("pages_" + std::string(callback == 1 ? "killfocus_" : "getfocus_") + std::to_string(end),
            d.Step("pages", 0, 0, static_cast<uint8_t>(callback * 4 + end * 12)));
  for (uint8_t b = 0; b < 6; ++b)
    for (uint8_t how = 0; how < 2; ++how)
      entry("movein_" + std::to_string(b) + "_" + std::to_string(how), d.Step("movein", kNewest, b, how));
  for (uint8_t b = 0; b < 2; ++b)
    for (uint8_t end = 0; end < 7; ++end)
      entry("focusend_" + std::to_string(b) + "_" + std::to_string(end), d.Step("focusend", kNewest, b, end));
  // The same with a callback the binding registered for the newest's kind,
  // any of the first few.
  for (uint8_t pick = 0; pick < 8; ++pick)
    entry("focusend_any_" + std::to_string(pick), d.Step("focusend", kNewest, static_cast<uint8_t>(0x40 + pick), 1));
  for (uint8_t b = 0; b < 4; ++b) entry("menuowner_" + std::to_string(b), d.Step("menuowner", 0x80, b, kNewest));
  // The same pages put into a new box (a vbox, a zbox showing them, a
  // control list) of a new dialog, their text's focus callback ending one
  // thing or another: a mapping of the box or its dialog (map_0, map_1)
  // then raises it.
  for (uint8_t box = 0; box < 3; ++box)
    for (uint8_t callback = 1; callback < 3; ++callback)
      for (uint8_t end = 0; end < 7; ++end)
        entry("pages_moved_" + std::to_string(box) + "_" + std::to_string(callback) + "_" + std::to_string(end),
              d.Step("pages", 0, static_cast<uint8_t>(0x80 + box * 4), static_cast<uint8_t>(callback * 4 + end * 12)));
  // The player's pointer onto the newest two, or to a place; the newest
  // moved each way the toolkit moves a widget; a hover, leave or focus
  // callback on it ending what is around it; the whole sliding panel.
  entry("pointer_newest", d.Step("pointer", kNewest));
  entry("pointer_before", d.Step("pointer", kBefore));
  entry("pointer_away", d.Step("pointer", 0, 0x80, 0));
  for (uint8_t how = 0; how < 6; ++how) entry("mover_" + std::to_string(how), d.Step("mover", kNewest, how, 0x20));
  for (uint8_t callback = 0; callback < 4; ++callback)
    for (uint8_t end = 0; end < 6; ++end)
      entry("hoverend_" + std::to_string(callback) + "_" + std::to_string(end),
            d.Step("hoverend", kNewest, callback, end));
  for (uint8_t how = 0; how < 12; ++how)
    for (uint8_t end = 0; end < 6; ++end)
      entry("hover_" + std::to_string(how) + "_" + std::to_string(end),
            d.Step("hover", 0, how, static_cast<uint8_t>(end * 3 + how % 3)));
  for (uint8_t theme = 0; theme < 3; ++theme) entry("narrow_" + std::to_string(theme), d.Step("narrow", theme));
  // A popup whose showing's callback ends its dialog, each way; a box
  // popped from each of a drag's callbacks, at a drop and at a cancel.
  for (uint8_t callback = 0; callback < 3; ++callback)
    for (uint8_t how = 0; how < 3; ++how)
      entry("showend_" + std::to_string(callback) + "_" + std::to_string(how), d.Step("showend", callback, how, 0));
  for (uint8_t from = 0; from < 3; ++from)
    for (uint8_t b = 0; b < 2; ++b)
      entry("dragbox_" + std::to_string(from) + "_" + std::to_string(b), d.Step("dragbox", from, b, 0));
  const fs::path path = g_root / "fuzz" / "dictionaries" / "elementlifetimes.dict";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "makecorpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Element lifetimes (fuzz/elementlifetimes.cpp): every kind of element made,
// linked, shown and destroyed; pages, boxes and menus; callbacks, timers,
// popups and coroutines with bodies; list rows and a control list; keys and
// commands. Pool places count from 0 in the order elements joined the pool.
void ElementLifetimeInputs() {
  const LifetimeDriver d;
  WriteElementLifetimeDictionary(d);
  {
    std::string steps = d.Make("vbox");
    const char* kinds[] = {"button",      "label", "text",     "multiline", "list",      "toggle", "canvas", "fill",
                           "matrix",      "tree",  "progressbar", "radar",  "joystick", "modelview", "navmap"};
    for (const char* kind : kinds) steps += d.Make(kind);
    for (uint8_t i = 1; i <= std::size(kinds); ++i) steps += d.Step("append", 0, i);
    steps += d.Make("dialog", 0) + d.Step("show", 16) + d.Step("frames", 2) + d.Step("focus", 16, 1) +
             d.Step("hide", 16) + d.Step("destroy", 16);
    Write("elementlifetimes", "kinds-in-a-dialog", steps);
  }
  // Tabs, a radio, a split box, a position box, a zbox and a frame in a row;
  // the tabs' page changed, inner elements reached, the split box turned.
  Write("elementlifetimes", "boxes-and-pages",
        d.Make("button") + d.Make("label") + d.Make("tabs", 0, 1) + d.Make("toggle") + d.Make("radio", 3) +
            d.Make("text") + d.Make("sbox", 5) + d.Make("canvas") + d.Set(7, "CX", "3") + d.Make("cbox", 7) +
            d.Make("label") + d.Make("zbox", 9) + d.Make("frame", 10) + d.Make("hbox", 2, 4) +
            d.Step("append", 12, 6) + d.Step("append", 12, 8) + d.Step("append", 12, 11) + d.Make("dialog", 12) +
            d.Step("show", 13, 1, 1) + d.Set(2, "VALUEPOS", "1") + d.Step("reach", 2, 0) + d.Step("reach", 6, 0) +
            d.Step("reach", 15, 2) + d.Set(6, "DIRECTION", "SOUTH") + d.Step("frames", 1) + d.Step("map", 13) +
            d.Step("get", 2, 1) + d.Step("hide", 13) + d.Step("destroy", 13));
  // A free menu named by a dialog's MENU, with items, a separator and a
  // submenu; the dialog destroyed with its menu.
  Write("elementlifetimes", "menu-of-a-dialog",
        d.Make("item") + d.Make("separator") + d.Make("menu", 0, 1) + d.Make("item") + d.Make("menu", 3) +
            d.Make("submenu", 4) + d.Step("append", 2, 5) + d.Step("sethandle", 2, 0) + d.Make("dialog") +
            d.Set(6, "MENU", "ko_h1") + d.Step("show", 6) + d.Step("frames", 1) + d.Step("reach", 0, 4) +
            d.Step("destroy", 6));
  // Callbacks, a timer, a popup ended by its timer and a coroutine, each
  // running a body; then a reset.
  Write("elementlifetimes", "callbacks-and-timers",
        d.Body({d.Make("label"), d.Set(0, "TITLE", "2")}) + d.Body({d.Step("hide", 1), d.Step("frames")}) +
            d.Make("button") + d.Make("dialog", 0) + d.Step("callback", 0, 0, 0) + d.Step("callback", 1, 0, 1) +
            d.Step("callback", 1, 1, 0) + d.Step("callback", 1, 2, 1) + d.Step("show", 1) + d.Step("timer", 2, 0) +
            d.Step("frames", 3) + d.Step("popup", 7, 2, 1) + d.Step("coroutine", 0) + d.Step("resume", 0) +
            d.Step("key", 0, 0) + d.Step("command", 0, 0, 0) + d.Step("reset", 0) + d.Make("label"));
  // A list's rows added and deleted; a control list holding a button as a
  // row, which is destroyed while the list shows.
  Write("elementlifetimes", "list-rows",
        d.Make("list") + d.Step("rows", 0, 5) + d.Set(0, "1", "row") + d.Set(0, "DELLIN", "1-3") + d.Make("list") +
            d.Make("button") + d.Step("append", 1, 2) + d.Make("vbox", 0, 1) + d.Make("dialog", 3) +
            d.Step("show", 4) + d.Step("frames", 1) + d.Step("command", 0, 1, 1) + d.Step("key", 0, 4) +
            d.Step("destroy", 2) + d.Step("frames", 1) + d.Step("destroy", 4));
  // Elements named by attributes (a dialog's STARTFOCUS and DEFAULTENTER,
  // places 4 and 2 of the driver's naming list) and owned by another, the
  // dialog shown, Enter pressed in its text and the text's value set.
  Write("elementlifetimes", "names-and-owners",
        d.Make("button") + d.Make("text") + d.Make("vbox", 0, 1) + d.Make("dialog", 2) + d.Step("name", 3, 4, 1) +
            std::string(1, '\0') + d.Step("name", 3, 2, 0) + std::string(1, '\1') + d.Step("owner", 1, 0) +
            d.Step("show", 3) + d.Step("frames", 1) + d.Step("key", 1, 0) + d.Set(1, "VALUE", "row") +
            d.Step("destroy", 3));
  // Every attribute that names an element, each as a script uses it; the
  // driver's naming list by place: MENU 0, PARENTDIALOG 1, DEFAULTENTER 2,
  // DEFAULTESC 3, STARTFOCUS 4, IMAGE 5, VALUE 6, a matrix cell 7, IMPRESS
  // 8, IMINACTIVE 9. The byte behind a "name" step picks the handle name
  // (0 to 3 "ko_h1" to "ko_h4", 4 and 5 the automatic ones), and with 0x40
  // shows the namer's dialog. A dialog's menu, default buttons and first
  // focus, shown, Enter and Escape pressed in its text:
  const auto name = [&d](uint8_t namer, uint8_t attribute, uint8_t named, char how) {
    return d.Step("name", namer, attribute, named) + std::string(1, how);
  };
  Write("elementlifetimes", "name-menu-keys-focus",
        d.Make("item") + d.Make("menu", 0) + d.Make("button") + d.Make("text") + d.Make("vbox", 2, 3) +
            d.Make("dialog", 4) + name(5, 0, 1, 0) + name(5, 2, 2, 1) + name(5, 3, 2, 1) + name(5, 4, 3, 2) +
            d.Step("show", 5) + d.Step("frames", 1) + d.Step("key", 3, 0) + d.Step("key", 3, 1) +
            d.Step("destroy", 5));
  // The layer of a zbox, the page of a tabs and the toggle of a radio,
  // chosen by name in a shown dialog.
  Write("elementlifetimes", "name-values",
        d.Make("label") + d.Make("label") + d.Make("zbox", 0, 1) + d.Make("label") + d.Make("label") +
            d.Make("tabs", 3, 4) + d.Make("toggle") + d.Make("toggle") + d.Make("vbox", 6, 7) + d.Make("radio", 8) +
            d.Make("vbox", 2, 5) + d.Step("append", 10, 9) + d.Make("dialog", 10) + d.Step("show", 11) +
            name(2, 6, 1, 0) + name(5, 6, 4, 1) + name(9, 6, 7, '\x42') + d.Step("frames", 1) + d.Step("destroy", 11));
  // A matrix cell naming a label of its own making (mapped into the
  // matrix), in a shown dialog.
  Write("elementlifetimes", "name-matrix-cell",
        d.Make("matrix") + d.Make("label") + name(0, 7, 1, 4) + d.Make("dialog", 0) + d.Step("show", 2) +
            d.Step("frames", 1) + d.Step("destroy", 2));
  // An image named by a label and by a button's pressed and inactive
  // images; the button shown.
  Write("elementlifetimes", "name-images",
        d.Make("image") + d.Make("label") + name(1, 5, 0, 0) + d.Make("button") + name(2, 8, 0, 0) +
            name(2, 9, 0, 0) + d.Make("dialog", 2) + d.Step("show", 3) + d.Step("frames", 1) + d.Step("destroy", 3));
  // A dialog shown over its parent dialog, named; the parent destroyed.
  Write("elementlifetimes", "name-parent-dialog",
        d.Make("label") + d.Make("dialog", 0) + d.Make("label") + d.Make("dialog", 2) + name(3, 1, 1, 0) +
            d.Step("show", 1) + d.Step("show", 3) + d.Step("frames", 1) + d.Step("destroy", 1) +
            d.Step("frames", 1) + d.Step("destroy", 3));
  // A chain of three dialogs by PARENTDIALOG, named while none has a
  // window, the last shown: its mapping maps the chain from the top.
  Write("elementlifetimes", "name-parent-dialog-chain",
        d.Make("label") + d.Make("dialog", 0) + d.Make("label") + d.Make("dialog", 2) + d.Make("label") +
            d.Make("dialog", 4) + name(3, 1, 1, 0) + name(1, 1, 5, 1) + name(5, 6, 4, 2) + d.Step("show", 3) +
            d.Step("frames", 1) + d.Step("destroy", 5) + d.Step("frames", 1) + d.Step("destroy", 1) +
            d.Step("destroy", 3));
  // Any functions of iup (by place in the name order) on a shown dialog and
  // its button, with numbers and handle names.
  {
    std::string steps = d.Make("button") + d.Make("dialog", 0) + d.Step("show", 1);
    for (uint8_t place = 3; place < 250; place += 31)
      steps += d.Step("call", place, 3) + std::string{'\xc0', '\x0a', '\x24'} + d.Step("call", place + 7, 2) +
               std::string{'\xc8', '\x12'};
    Write("elementlifetimes", "calls", steps + d.Step("destroy", 1));
  }
  // Buttons appended to a position box in a shown dialog, the player's
  // pointer on each in turn, each moved every way the toolkit moves a
  // widget (the box placing them again, scrolled into view and back,
  // animated at once and over frames, the dialog shown elsewhere), the
  // pointer away.
  Write("elementlifetimes", "pointer-over-moving-widgets",
        d.Make("cbox") + d.Make("button") + d.Make("button") + d.Step("append", 0, 1) + d.Step("append", 0, 2) +
            d.Make("dialog", 0) + d.Step("show", 3, 1, 1) + d.Step("pointer", 1) + d.Step("mover", 1, 0, 0x40) +
            d.Step("pointer", 2) + d.Step("mover", 2, 1, 0x20) + d.Step("mover", 2, 2) + d.Step("pointer", 1) +
            d.Step("mover", 1, 3, 0x10) + d.Step("pointer", 1) + d.Step("mover", 1, 4, 0x23) +
            d.Step("pointer", 2) + d.Step("mover", 2, 5, 0x16) + d.Step("pointer", 0, 0x80, 0) +
            d.Step("destroy", 3));
  // Hover, leave and focus callbacks that end the dialog, the button or the
  // next one, raised by the pointer and the focus (no move).
  Write("elementlifetimes", "pointer-callbacks-end-things",
        d.Make("button") + d.Make("button") + d.Make("text") + d.Make("vbox", 0, 1) + d.Step("append", 3, 2) +
            d.Make("dialog", 3) + d.Step("show", 4) + d.Step("hoverend", 0, 0, 3) + d.Step("hoverend", 1, 1, 2) +
            d.Step("hoverend", 2, 2, 0) + d.Step("pointer", 0) + d.Step("pointer", 1) + d.Step("focus", 2) +
            d.Step("focus", 1) + d.Step("pointer", 0, 0x80, 0) + d.Step("destroy", 4));
  // The same kept to the pointer's theme: the steps after the first speak
  // only what moves widgets under the pointer.
  Write("elementlifetimes", "theme-pointer",
        d.Step("narrow", 1) + d.Make("vbox") + d.Make("button") + d.Step("append", 0, 1) + d.Make("dialog", 0) +
            d.Step("show", 2) + d.Step("pointer", 1) + d.Step("mover", 1, 1, 0x20) + d.Step("frames"));
  // Shown dialogs with pages put into a new box of each kind, mapped, shown
  // or refreshed, kept to the theme of trees moved and mapped again.
  {
    std::string steps = d.Step("narrow", 0);
    for (uint8_t box = 0; box < 3; ++box)
      steps += d.Step("pages", box, static_cast<uint8_t>(0x80 + box * 4), 0) + d.Step("map", 0xf8) +
               d.Step("show", 0xf9) + d.Step("movein", 0xf8, box, 2);
    Write("elementlifetimes", "theme-pages-moved", steps);
  }
  // Wizards: a box whose timer hides it (or destroys it) and pops up the
  // next box, of each kind (a dialog, a message, an alarm, a text entry, a
  // list), answered by a timer of its own; then churn under a waiting box,
  // a body run from its last turn.
  Write("elementlifetimes", "wizard-chains",
        d.Body({d.Make("label"), d.Step("destroy", 0xf8)}) + d.Step("wizard", 0, 3, 0) + d.Step("wizard", 1, 2, 1) +
            d.Step("wizard", 2, 9, 2) + d.Step("wizard", 3, 4, 3) + d.Step("wizard", 4, 20, 0) +
            d.Step("wizard", 0, 0, 1));
  Write("elementlifetimes", "churn-under-a-box",
        d.Body({d.Make("dialog"), d.Step("show", 0xf8)}) + d.Step("churnbox", 5, 1) + d.Step("churnbox", 3, 0));
  // Popups whose showing ends their dialog: its SHOW_CB, its text's
  // GETFOCUS_CB and its MAP_CB each hiding it, destroying it, or hiding it
  // and showing it again; one running a body first.
  {
    std::string steps = d.Body({d.Make("label"), d.Step("destroy", 0xf8)});
    for (uint8_t how = 0; how < 3; ++how)
      for (uint8_t callback = 0; callback < 3; ++callback) steps += d.Step("showend", callback, how, 0);
    Write("elementlifetimes", "popups-ended-by-their-showing", steps + d.Step("showend", 0, 0, 1));
  }
  // Boxes popped from a drag's callbacks, answered by the player's click:
  // from the target's DROP_CB answering each effect, from its DRAGLEAVE_CB
  // at a cancel, from the source's DRAGRESULT_CB after a drop and after a
  // cancel; one running a body before the click.
  Write("elementlifetimes", "boxes-from-drag-callbacks",
        d.Body({d.Make("label"), d.Step("destroy", 0xf8)}) + d.Step("dragbox", 0, 0, 0) + d.Step("dragbox", 0, 2, 0) +
            d.Step("dragbox", 0, 4, 0) + d.Step("dragbox", 0, 6, 0) + d.Step("dragbox", 1, 1, 0) +
            d.Step("dragbox", 2, 2, 0) + d.Step("dragbox", 2, 1, 0) + d.Step("dragbox", 0, 2, 1));
  // Boxes popped from the source's question at the release (dragbox a = 3),
  // which the player answers with a click while the drag waits for the
  // question's answer: a drop answering each effect, a cancel, and one
  // running a body before the click.
  Write("elementlifetimes", "boxes-from-a-drags-question",
        d.Body({d.Make("label"), d.Step("destroy", 0xf8)}) + d.Step("dragbox", 3, 0, 0) + d.Step("dragbox", 3, 2, 0) +
            d.Step("dragbox", 3, 4, 0) + d.Step("dragbox", 3, 1, 0) + d.Step("dragbox", 3, 2, 1));
  // The player's clicks at a person's pace through the window's input: a
  // button then a text 100, 250 and 450 ms later and in one frame, a text
  // then another, a spot and one beside it (a double click), a text then a
  // list's row in one frame; keys typed behind each.
  {
    const auto pace = [&d](uint8_t first, uint8_t second, uint8_t how) { return d.Step("pace", first, second, how); };
    Write("elementlifetimes", "clicks-at-a-persons-pace",
          d.Make("button") + d.Make("text") + d.Make("text") + d.Make("list") + d.Step("rows", 3, 3) +
              d.Make("vbox", 0, 1) + d.Step("append", 4, 2) + d.Step("append", 4, 3) + d.Make("dialog", 4) +
              d.Step("show", 5, 1, 1) + d.Step("frames", 1) + pace(0, 1, 0) + pace(0, 1, 3) + pace(0, 1, 7) +
              pace(0, 1, 0x80) + pace(1, 2, 2) + pace(1, 0x81, 0) + pace(3, 0x80, 1) + pace(2, 3, 0x84) +
              d.Step("destroy", 5));
  }
  for (const char* name : {"list-row-destroyed-drawn", "list-row-freed-at-teardown", "tabs-page-destroyed",
                           "sbox-bar-destroyed", "menu-names-its-dialog", "menu-names-a-page",
                           "menu-names-an-ancestor-hangs", "menu-in-a-menu", "menu-mapped-twice-leaks",
                           "menu-name-moved", "parent-dialog-destroyed", "dying-dialog-appended",
                           "nested-dialogs-widget-left", "dialog-destroyed-by-its-killfocus",
                           "focus-to-a-freed-nested-dialog", "dialog-destroyed-again-in-reset",
                           "reset-meets-a-freed-nested-dialog", "sbox-zbox-destroyed",
                           "dialog-made-around-a-dying-one", "dialog-in-a-menu-bar",
                           "menu-row-of-a-detached-menu", "dialog-inside-its-parent-dialog",
                           "image-shown-by-name-freed-twice", "multiline-owns-itself", "matrix-cell-names-its-dialog",
                           "parent-dialogs-name-each-other", "parent-dialogs-found-from-a-chain",
                           "submenu-owner-then-reset", "popup-menu-freed-by-the-focus-it-takes",
                           "moved-dialog-resets-in-its-mapping", "moved-dialog-destroyed-in-a-list-mapping",
                           "hovered-button-placed-by-its-cbox-ends-its-dialog",
                           "hovered-button-scrolled-into-view-ends-its-dialog",
                           "pointer-move-ends-the-hovered-dialog"})
    Write("elementlifetimes", std::string("repro-") + name, Repro(std::string("elementlifetimes-") + name + ".fuzz"));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_makecorpus <repository root>\n");
    return 2;
  }
  g_root = argv[1];
  std::error_code ignored;
  fs::remove_all(g_root / "fuzz" / "corpus", ignored);
  Archives();
  IniFiles();
  WordFiles();
  SoundFiles();
  MeshFiles();
  MeshPacks();
  Images();
  Containers();
  DdsTextures();
  ScreenPrimitives();
  Descriptions();
  Models();
  TextFormats();
  EffectsFiles();
  MeshEffectMarkers();
  MessageCoding();
  Login();
  Session();
  SessionModal();
  SessionEvents();
  CommandTables();
  ScriptLibraryCalls();
  OutsideBytes();
  Transport();
  TableDecoding();
  ObjectStates();
  DemoRecordings();
  ShaderBundles();
  MeshSources();
  StartTexts();
  Ships();
  ItemStates();
  OEObjectCalls();
  BindFiles();
  Joysticks();
  TestServer();
  InventoryItemCalls();
  FlightScriptCalls();
  CameraScriptCalls();
  CinematicScriptCalls();
  BenchmarkScriptCalls();
  SessionScriptCalls();
  InputLibraryCalls();
  AccountScreenLibraryCalls();
  OptionLibraryCalls();
  LevelGfxLibraryCalls();
  ScriptAnswerCalls();
  EngineLibraryCalls();
  TempObjectRecords();
  ToolkitInputs();
  FontInputs();
  EditInputs();
  ImageWidgetInputs();
  GameControlInputs();
  IupScriptInputs();
  GridControlInputs();
  MapScriptInputs();
  ElementLifetimeInputs();
  std::printf("makecorpus: %d files under %s\n", g_written, (g_root / "fuzz" / "corpus").c_str());
  return 0;
}
