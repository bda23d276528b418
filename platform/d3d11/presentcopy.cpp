/*
 * Copies colour textures by framebuffer blits, resolves multisampled back buffers and tells a
 * window the size of its picture. SingleSampled hands out a texture with one sample per texel,
 * going through CopyTexture and a reusable OwnedTexture only when the back buffer has more. The
 * copies borrow the core's two framebuffers, so its context must be current.
 */
#include "platform/d3d11/presentcopy.h"

#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/globjects.h"
#include "platform/d3d11/texture.h"
#include "platform/window.h"

namespace kd3d11 {

OwnedTexture::~OwnedTexture() { m_core->Delete(GLKind::kTexture, m_name); }

GLuint OwnedTexture::Get(GLint width, GLint height, GLenum format) {
  if (m_name && m_width == width && m_height == height && m_format == format) return m_name;
  // Storage from glTextureStorage2D cannot be resized, so a new size or format takes a new
  // texture. A name returned earlier must not be used after such a change.
  m_core->Delete(GLKind::kTexture, m_name);
  m_name = CreateGLTexture(GL_TEXTURE_2D);
  glTextureStorage2D(m_name, 1, format, width, height);
  m_width = width;
  m_height = height;
  m_format = format;
  return m_name;
}

void CopyTexture(DeviceCore& core, GLuint from, GLint fromWidth, GLint fromHeight, GLuint to, GLint toWidth,
                 GLint toHeight, GLenum filter) {
  CopyTextureInto(core, from, fromWidth, fromHeight, to, plat::Rect{0, 0, toWidth, toHeight}, filter);
}

void CopyTextureInto(DeviceCore& core, GLuint from, GLint fromWidth, GLint fromHeight, GLuint to,
                     const plat::Rect& place, GLenum filter) {
  const GLuint read = core.ReadFramebuffer();
  const GLuint draw = core.DrawFramebuffer();
  // These calls name their framebuffers and leave the bindings alone, so a cached draw binding
  // stays true.
  glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, from, 0);
  glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, to, 0);
  glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
  glNamedFramebufferDrawBuffer(draw, GL_COLOR_ATTACHMENT0);
  // Scales with the filter when place differs in size from the source. A blit obeys the scissor
  // test, which must not cut into place.
  glBlitNamedFramebuffer(read, draw, 0, 0, fromWidth, fromHeight, place.left, place.top, place.right, place.bottom,
                         GL_COLOR_BUFFER_BIT, filter);
  // Detaches both textures, so that the shared framebuffers do not keep them alive after they are
  // deleted.
  glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
  glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, 0, 0);
}

GLuint SingleSampled(DeviceCore& core, Texture& backBuffer, OwnedTexture& resolved) {
  const TextureDesc& desc = backBuffer.Desc();
  // The name returned still belongs to the back buffer or to resolved, so the caller must not
  // delete it.
  if (desc.sample.Count <= 1) return backBuffer.Name();
  // A multisampled source resolves only into a rectangle of its own size
  // and orientation.
  const auto width = static_cast<GLint>(desc.width), height = static_cast<GLint>(desc.height);
  const GLuint name = resolved.Get(width, height, backBuffer.Storage().internalFormat);
  CopyTexture(core, backBuffer.Name(), width, height, name, width, height, GL_NEAREST);
  return name;
}

// Sends 0 by 0 even when Tell was never called.
PictureSize::~PictureSize() { plat::SetWindowPictureSize(m_window, 0, 0); }

void PictureSize::Tell(GLint width, GLint height, bool keepShape) {
  if (width == m_width && height == m_height && keepShape == m_keepShape) return;
  plat::SetWindowPictureSize(m_window, width, height, keepShape);
  m_width = width;
  m_height = height;
  m_keepShape = keepShape;
}

}  // namespace kd3d11
