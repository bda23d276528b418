#include "gk/supervisor/frametargets.h"

#include <algorithm>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/gimage.h"
#include "gk/supervisor/filledrect.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/virtualscreen.h"
#include "include/gkgl.h"
#include "include/modelist.h"

namespace {

SuperTexture* CurrentTarget() {
  if (g_frame_resolution < 0 || g_frame_resolution >= kFrameResolutionCount) return nullptr;
  return g_frame_targets[g_frame_resolution];
}

bool SurroundMode(GKGL* gl) { return gl->GetOption(kSurroundOption) != 0; }

struct BufferSize {
  float width, height;
};

// The back buffer as it stands. The driver reports its larger side as its
// width, so a screen turned upright gives its size swapped; the frame is
// placed on the buffer itself.
BufferSize BackBuffer(GKGL* gl) {
  int32_t size[2] = {};
  GetBackBufferSize(gl, size);
  return {static_cast<float>(size[0]), static_cast<float>(size[1])};
}

LetterboxRect WindowLetterbox(GKGL* gl) {
  const BufferSize buffer = BackBuffer(gl);
  return FrameRectangle(buffer.width, buffer.height, SurroundMode(gl));
}

// A window pixel lands on the virtual screen where the frame shows it.
void SetPointerFactors(int32_t index, const LetterboxRect& box, float width, float height) {
  g_frame_scale_x[index] = box.width > 0 ? width / box.width : 1.0f;
  g_frame_scale_y[index] = box.height > 0 ? height / box.height : 1.0f;
  g_frame_pad_x[index] = -box.x;
  g_frame_pad_y[index] = -box.y;
  g_ui_scale_factors[index] =
      UIScaleFactors{g_frame_scale_x[index], g_frame_scale_y[index], g_frame_pad_x[index], g_frame_pad_y[index]};
}

// The window outside the frame's rectangle, black: nothing shown there
// before (another mode's frame, another window size) stays.
void DrawBars(GKGL* gl, const LetterboxRect& box, float shift) {
  static constexpr float kBlack[4] = {0, 0, 0, 1};
  const BufferSize buffer = BackBuffer(gl);
  const float w = buffer.width, h = buffer.height;
  const float right = box.x + box.width, bottom = box.y + box.height;
  if (box.y > 0) DrawFilledRect(gl, -shift, 0, w, box.y, kBlack);
  if (bottom < h) DrawFilledRect(gl, -shift, bottom, w, h - bottom, kBlack);
  if (box.x > 0) DrawFilledRect(gl, -shift, box.y, box.x, box.height, kBlack);
  if (right < w) DrawFilledRect(gl, right - shift, box.y, w - right, box.height, kBlack);
}

// Drivers that draw through OpenGL ES keep render targets upside down.
bool FlipsRenderTargets(GKGL* gl) {
  const ModeList* modes = gl->GetModeList();
  return modes && modes->description && std::strstr(modes->description, "OpenGL ES");
}

}  // namespace

LetterboxRect Letterbox(float w, float h) {
  if (w <= 0 || h <= 0) return {w, h, 0, 0};
  const float shape = h * 16.0f / w;
  if (shape > 9.0f) {
    const float height = w * 9.0f / 16.0f;
    return {w, height, 0, (h - height) / 2};
  }
  if (shape < 9.0f) {
    const float width = h * 16.0f / 9.0f;
    return {width, h, (w - width) / 2, 0};
  }
  return {w, h, 0, 0};
}

LetterboxRect FrameRectangle(float w, float h, bool surround) {
  if (!surround) return Letterbox(w, h);
  // Three screens side by side: the frame at its own shape on the middle
  // one, the other two black.
  const float screen = w / 3;
  LetterboxRect box = Letterbox(screen, h);
  box.x += screen;
  return box;
}

float SurroundPixelShift(GKGL* gl) {
  if (!gl || !SurroundMode(gl)) return 0;
  float width = 0, height = 0;
  gl->GetRenderSize(&width, &height);
  if (!(width > 0) || !(height > 0) || 1.3333334f / (width / height) == 1.0f) return 0;
  return width / 3;
}

SuperTexture* CreateOffscreenTarget(GKGL* gl, int32_t width, int32_t height, int32_t index) {
  if (!gl || !g_supervisor || index < 0 || index >= kFrameResolutionCount) return nullptr;
  // The pointer's factors of the user-interface size are the target's.
  SetPointerFactors(index, WindowLetterbox(gl), static_cast<float>(width), static_cast<float>(height));
  GImage image;
  image.SetEmpty888(width, height);
  return g_supervisor->CreateTextureFromImage(&image, kFrameTargetFlags, nullptr, gl);
}

void RenewBackgroundBuffer(GKGL* gl) {
  if (!g_supervisor) return;
  SuperTexture* buffer = g_supervisor->GetTexture("BGBUFFER", 1);
  if (!buffer) return;
  if (buffer->handle && gl) {
    gl->FreeTexture(buffer->handle);
    buffer->handle = nullptr;
  }
  g_supervisor->LoadTexture(buffer);
  // The supervisor keeps its own reference; this one was only for the renewal.
  g_supervisor->ReleaseTexture(buffer);
}

void CreateFrameTargets(GKGL* gl) {
  if (!gl || !g_supervisor) return;
  g_frame_icon.reset();
  for (int32_t i = 0; i < kFrameResolutionCount; ++i) {
    // A target left from before a device reset lost its driver texture.
    if (g_frame_targets[i]) {
      while (g_supervisor->ReleaseTexture(g_frame_targets[i]) > 0) {
      }
      g_frame_targets[i] = nullptr;
    }
    g_frame_targets[i] = CreateOffscreenTarget(gl, kFrameResolutions[i].width, kFrameResolutions[i].height, i);
  }
  g_frame_icon = MakeWindow<GKIcon>();
  g_frame_icon->SetTexture(CurrentTarget());
  const LetterboxRect box = WindowLetterbox(gl);
  g_frame_icon->SetSize(box.width, box.height);
  g_frame_icon->SetPosition(box.x, box.y);
  if (FlipsRenderTargets(gl)) {
    g_frame_icon->SetTextureRect(0, 1, 1, 0);
  } else {
    g_frame_icon->SetTextureRect(0, 0, 1, 1);
  }
  BeginOffscreenFrame(gl);
  RenewBackgroundBuffer(gl);
}

void DestroyFrameTargets(GKGL* gl) {
  g_frame_icon.reset();
  if (g_supervisor) {
    for (SuperTexture*& target : g_frame_targets) {
      if (!target) continue;
      while (g_supervisor->ReleaseTexture(target) > 0) {
      }
      target = nullptr;
    }
  }
  if (gl) gl->SetRenderTarget(nullptr, 0);
  // The supervisor holds "BGBUFFER" for its background copies: only its
  // driver texture goes with the driver.
  if (g_supervisor) g_supervisor->UnloadTexture("BGBUFFER");
}

void BeginOffscreenFrame(GKGL* gl) {
  if (!gl || !g_supervisor) return;
  SuperTexture* target = CurrentTarget();
  if (!target) return;
  if (!target->handle) {
    // The icon's reference goes first, so the release frees the record.
    if (g_frame_icon) g_frame_icon->SetTexture(nullptr);
    while (g_supervisor->ReleaseTexture(target) > 0) {
    }
    const int32_t index = g_frame_resolution;
    target = g_frame_targets[index] =
        CreateOffscreenTarget(gl, kFrameResolutions[index].width, kFrameResolutions[index].height, index);
    if (!target) return;
  }
  if (g_frame_icon) g_frame_icon->SetTexture(target);
  gl->SetRenderTarget(target->handle, 0);
}

void PresentOffscreenFrame(GKGL* gl) {
  if (!gl) return;
  gl->SetRenderTarget(nullptr, 0);
  if (!g_frame_icon) return;
  const LetterboxRect box = WindowLetterbox(gl);
  // The surround mode may have been switched since the targets were made.
  const int32_t index = g_frame_resolution == 1 ? 1 : 0;
  SetPointerFactors(index, box, static_cast<float>(kFrameResolutions[index].width),
                    static_cast<float>(kFrameResolutions[index].height));
  // In surround mode the driver places pixel-space drawing from the middle
  // monitor's left edge; the frame is placed in window pixels.
  const float shift = SurroundPixelShift(gl);
  DrawBars(gl, box, shift);
  if (g_tiled_benchmark) {
    // A grid below one tile shows the whole frame as one tile; one past the
    // bound, set around its setters, is held to it.
    const int32_t n = std::clamp(g_tiled_benchmark_grid_size, 1, kMaxTileGridSize);
    if (g_tile_index < 0 || g_tile_index >= n * n) g_tile_index = 0;
    const int32_t i = g_tile_index;
    const int32_t tileWidth = static_cast<int32_t>(box.width / n);
    const int32_t tileHeight = static_cast<int32_t>(box.height / n);
    g_frame_icon->SetSize(static_cast<float>(tileWidth), static_cast<float>(tileHeight));
    g_frame_icon->SetPosition(static_cast<float>((i % n) * tileWidth) + box.x - shift,
                              static_cast<float>(((i / n) % n) * tileHeight) + box.y);
    if (++g_tile_index >= n * n) {
      g_tile_index = 0;
      g_tile_pass_complete = 1;
    }
  } else {
    g_frame_icon->SetSize(box.width, box.height);
    g_frame_icon->SetPosition(box.x - shift, box.y);
  }
  g_frame_icon->Draw(gl);
}

int32_t BoundedTileGridSize(int32_t n, const char* from) {
  if (n <= kMaxTileGridSize) return n;
  LogPrintf(g_game_log, "%s: a grid of %d tiles a side is more than %d; %d is taken\n", from, n, kMaxTileGridSize,
            kMaxTileGridSize);
  return kMaxTileGridSize;
}

void ForgetFrameTargets() {
  g_frame_icon.reset();
  for (SuperTexture*& target : g_frame_targets) target = nullptr;
}
