#pragma once
// What every window target does to a back buffer on its way to the window:
// a multisampled one resolved into a texture of its own size, copies
// between textures through the device's two scratch framebuffers, and the
// picture size the window layer is told (the pointer positions the program
// gets are the picture's, however the window is sized). On the device's
// thread, its context current.
#include <memory>

#include "platform/d3d11/comtypes.h"
#include "platform/d3d11/glapi.h"
#include "platform/window.h"

namespace kd3d11 {

class DeviceCore;
class Texture;

// A single-sampled texture kept from frame to frame, made again when the
// size or format asked for changes; deleted with it.
class OwnedTexture {
 public:
  explicit OwnedTexture(std::shared_ptr<DeviceCore> core) : m_core(std::move(core)) {}
  ~OwnedTexture();
  OwnedTexture(const OwnedTexture&) = delete;
  OwnedTexture& operator=(const OwnedTexture&) = delete;

  GLuint Get(GLint width, GLint height, GLenum format);

 private:
  std::shared_ptr<DeviceCore> m_core;
  GLuint m_name = 0;
  GLint m_width = 0, m_height = 0;
  GLenum m_format = 0;
};

// Copies all of texture from (fromWidth x fromHeight) onto all of texture to
// (toWidth x toHeight), rows in the same order, with the filter; neither
// stays attached after.
void CopyTexture(DeviceCore& core, GLuint from, GLint fromWidth, GLint fromHeight, GLuint to, GLint toWidth,
                 GLint toHeight, GLenum filter);
// The same onto the rectangle place of texture to (row 0 at place's top).
void CopyTextureInto(DeviceCore& core, GLuint from, GLint fromWidth, GLint fromHeight, GLuint to,
                     const plat::Rect& place, GLenum filter);

// The back buffer itself, or when it is multisampled its samples resolved
// into resolved.
GLuint SingleSampled(DeviceCore& core, Texture& backBuffer, OwnedTexture& resolved);

// Tells the window layer the picture's size when it changed; told nothing
// (0 x 0) when it goes.
class PictureSize {
 public:
  explicit PictureSize(HWND window) : m_window(window) {}
  ~PictureSize();
  PictureSize(const PictureSize&) = delete;
  PictureSize& operator=(const PictureSize&) = delete;

  void Tell(GLint width, GLint height, bool keepShape);

 private:
  HWND m_window;
  GLint m_width = 0, m_height = 0;
  bool m_keepShape = false;
};

}  // namespace kd3d11
