#pragma once
// The offscreen frame targets. Every frame is drawn into a target of a fixed
// size (1920 x 1080, or 3840 x 2160 at the high resolution) and then shown
// letterboxed to 16:9 in the window (on the middle of the three screens side
// by side in the graphics driver's surround mode), at its own shape whatever
// the window's, so the work per frame does not depend on the window size. In
// tiled benchmark mode the window shows one tile of a grid per frame. Game
// thread only (the loading screens draw from it too).
#include <cstdint>
#include <memory>

#include "gk/startupglobals.h"  // g_tiled_benchmark_grid_size, the tiles per side
#include "gk/widgets/gkicon.h"
#include "gk/widgets/windowdisposal.h"
#include "include/supermaterial.h"

class GKGL;

struct FrameResolution {
  int32_t width;
  int32_t height;
};
inline constexpr FrameResolution kFrameResolutions[2] = {{1920, 1080}, {3840, 2160}};
inline constexpr int32_t kFrameResolutionCount = 2;
// The texture flags of a frame target (a render target the driver keeps).
inline constexpr int32_t kFrameTargetFlags = static_cast<int32_t>(0xE8000312u);

// The current resolution index, 0 or 1.
inline int32_t g_frame_resolution = 0;
// One render-target texture per resolution; null until created.
inline SuperTexture* g_frame_targets[kFrameResolutionCount] = {};
// The picture that shows the current frame target in the window.
inline WindowPtr<GKIcon> g_frame_icon;
// How a window pixel maps into each resolution's target:
// x' = (x + pad x) x scale x, likewise y.
inline float g_frame_scale_x[kFrameResolutionCount] = {1, 1};
inline float g_frame_scale_y[kFrameResolutionCount] = {1, 1};
inline float g_frame_pad_x[kFrameResolutionCount] = {};
inline float g_frame_pad_y[kFrameResolutionCount] = {};

// Set while the tiled benchmark draws one tile per frame; the window is
// shown only once the pass over the tiles is complete.
inline uint8_t g_tiled_benchmark = 0;
// The tile the next present shows.
inline int32_t g_tile_index = 0;
// Set when the last tile of a pass was drawn; cleared by the next present.
inline int32_t g_tile_pass_complete = 0;
// The most tiles a side of the tiled benchmark's grid: a finer grid than the
// tallest frame target has rows gives tiles without a pixel of the frame,
// and its count of tiles would pass what an int32_t holds.
inline constexpr int32_t kMaxTileGridSize = kFrameResolutions[1].height;
// The grid size held to at most kMaxTileGridSize; more is said in the log,
// under the name of what gave it.
int32_t BoundedTileGridSize(int32_t n, const char* from);
// Draw calls since the last benchmark scene ended, counted by the frame
// while the frame-rate overlay is hidden.
inline uint64_t g_draw_calls = 0;

// The largest 16:9 rectangle centred in a window.
struct LetterboxRect {
  float width;
  float height;
  float x;
  float y;
};
LetterboxRect Letterbox(float windowWidth, float windowHeight);
// Where the frame stands on a back buffer of that size: its letterbox, or in
// the graphics driver's surround mode the letterbox of its middle third (the
// middle of three screens side by side).
LetterboxRect FrameRectangle(float bufferWidth, float bufferHeight, bool surround);

// How far right of a position the graphics driver draws pixel-space 2-D
// primitives on the picture now bound (the window or a target): in its
// surround mode from the middle monitor's left edge, a third of the
// picture's width, where the interface belongs; else 0. Drawing that covers
// the whole picture (the frame in the window, the screen fade) is placed
// that much to the left.
float SurroundPixelShift(GKGL* gl);

// Creates the target of the resolution index at the given size and sets the
// index's scale and pad values from the driver's window size. Null when the
// driver refused the texture.
SuperTexture* CreateOffscreenTarget(GKGL* gl, int32_t width, int32_t height, int32_t index);
// Both targets, the icon, the render target and a fresh "BGBUFFER": at
// start-up and after the graphics device was recreated.
void CreateFrameTargets(GKGL* gl);
// Before the graphics driver is changed.
void DestroyFrameTargets(GKGL* gl);
// Makes the current frame target the render target (unchanged without one).
void BeginOffscreenFrame(GKGL* gl);
// Returns to the back buffer and draws the frame target (or one tile) there.
void PresentOffscreenFrame(GKGL* gl);
// Frees the driver texture of "BGBUFFER" and makes it again (its size may
// follow the frame target's).
void RenewBackgroundBuffer(GKGL* gl);
// The supervisor's shutdown: the icon lets go and the targets are forgotten
// (their records go with the supervisor's texture list).
void ForgetFrameTargets();
