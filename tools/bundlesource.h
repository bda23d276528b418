#pragma once
// Bundle sources: a text file naming the GLSL of each shader of a bundle and
// its explicit parameter table, one statement a line ('#' starts a comment):
//
//   vertex simple.vert.glsl      a vertex shader from this GLSL file
//   input POSITION               an input semantic it reads (index 0) ...
//   input TEXCOORD 1             ... or with its index
//   buffer 80                    its constant buffer's byte width (default 0)
//   constant mvp 0               a parameter at a byte offset in the buffer
//   texture SimpleTexture 0      a texture parameter and its stage
//   pixel simple.frag.glsl       a pixel shader; the lines after it are its own
//
// GLSL files are named relative to the source's folder and stay inside it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bundlewriter.h"

namespace shaderbundle {

// Reads a GLSL file named in a source; false with the reason.
using FileLoader = std::function<bool(const std::string& relativePath, std::string& contents, std::string& error)>;

// The sections a source describes; false with "line N: reason".
bool ParseBundleSource(std::string_view text, const FileLoader& load, std::vector<Section>& out, std::string& error);
// Reads the source file and its GLSL files from disk.
bool ReadBundleSource(const std::string& path, std::vector<Section>& out, std::string& error);

}  // namespace shaderbundle
