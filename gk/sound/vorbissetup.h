#pragma once
// The three header packets of a Vorbis stream, walked field by field before
// the decoder library is given them. The library trusts what a setup header
// declares: a codebook of no dimensions makes its residue decoding divide by
// zero or loop without end, so a file can bring the whole program down. Each
// check answers an empty string for a header that keeps to the layout, else
// why it does not.
#include <cstddef>
#include <cstdint>
#include <string>

// Whether the packet starts with the signature of a Vorbis header of that
// type (1 identification, 3 comment, 5 setup).
bool IsVorbisHeader(const uint8_t* packet, size_t bytes, uint8_t type);
// The identification header; its channel count goes to channels.
std::string CheckVorbisIdentification(const uint8_t* packet, size_t bytes, int32_t* channels);
// The comment header (its signature; its text is the decoder's to read).
std::string CheckVorbisComment(const uint8_t* packet, size_t bytes);
// The setup header of a stream of that many channels: codebooks, time domain
// transforms, floors, residues, mappings and modes, each reference in range.
std::string CheckVorbisSetup(const uint8_t* packet, size_t bytes, int32_t channels);
