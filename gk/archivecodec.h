#pragma once
// The archive codecs and the block cipher as the archive reader and writer
// call them: one codec object per entry, the cipher keyed per entry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/compressor.h"

// A fresh codec object for codec 1 to 4; null for any other.
std::unique_ptr<Compressor> MakeArchiveCodec(uint32_t codec);

// Decodes srcLen bytes with codec 1 to 4 into exactly dstLen bytes of dst
// (never more); other codecs leave dst untouched. Returns the bytes the
// codec reports written (0 for other codecs); below dstLen the input was
// short or damaged, and the codec may then have written anywhere in dst.
size_t DecodeArchiveBytes(uint32_t codec, uint8_t* dst, size_t dstLen, const uint8_t* src, size_t srcLen);
// Encodes with codec 1 to 4 (any other copies the bytes). False when the
// codec fails.
bool EncodeArchiveBytes(uint32_t codec, const uint8_t* src, size_t srcLen, std::vector<uint8_t>* out);

// Enciphers or deciphers length bytes, a multiple of 8, in place in
// electronic-codebook mode under an 8-byte key.
void EncipherArchiveBytes(const char* key, uint8_t* buffer, size_t length);
void DecipherArchiveBytes(const char* key, uint8_t* buffer, size_t length);
