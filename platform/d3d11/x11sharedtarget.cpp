#include "platform/d3d11/x11sharedtarget.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <mutex>

#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/egldisplay.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/presentcopy.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/x11windowend.h"
#include "platform/window.h"
#include "platform/x11native.h"

// X last: Xlib's macros (None, Bool, Status) would rename this layer's.
#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace kd3d11 {
namespace {

// Whether the window may still be drawn into; cleared on the window's
// thread when it goes.
struct SharedWindow final : WindowEnd {
  std::mutex lock;
  bool gone = false;
  bool lost = false;  // the connection to the display failed: never used again

  void Ended() override {
    std::lock_guard<std::mutex> hold(lock);
    gone = true;
  }
};

// A shared memory segment, attached by the program and by the server.
class Segment {
 public:
  Segment() = default;
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
  ~Segment() { Free(false); }

  // False (nothing held) when the memory cannot be had or the server
  // cannot map it.
  bool Make(xcb_connection_t* connection, size_t size) {
    Free(true);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, id, 0));
    // Marked for removal at once: it goes when both sides have let it go,
    // however the program ends.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      shmdt(address);
      return false;
    }
    m_connection = connection;
    m_seg = seg;
    m_address = address;
    m_size = size;
    return true;
  }
  // The server is told to let it go only while the connection is sound:
  // a lost one may be closed already. It lets go of it itself at the end
  // of the connection.
  void Free(bool tellServer) {
    if (!m_address) return;
    if (tellServer) {
      xcb_shm_detach(m_connection, m_seg);
      xcb_flush(m_connection);
    }
    shmdt(m_address);
    m_address = nullptr;
    m_size = 0;
  }
  void* Address() const { return m_address; }
  size_t Size() const { return m_size; }
  xcb_shm_seg_t Id() const { return m_seg; }

 private:
  xcb_connection_t* m_connection = nullptr;
  xcb_shm_seg_t m_seg = 0;
  void* m_address = nullptr;
  size_t m_size = 0;
};

// The window's pixels are what this target writes: 24-bit depth in 32-bit
// words, least significant byte first, blue in the low byte.
bool WritesItsPixels(xcb_connection_t* connection, uint8_t depth, xcb_visualid_t visual) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool words = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) words = f.data->bits_per_pixel == 32;
  if (!words) return false;
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      const xcb_visualtype_t* v = xcb_depth_visuals(d.data);
      for (int i = 0; i < xcb_depth_visuals_length(d.data); ++i)
        if (v[i].visual_id == visual)
          return v[i]._class == XCB_VISUAL_CLASS_TRUE_COLOR && v[i].red_mask == 0xFF0000 && v[i].green_mask == 0xFF00 &&
                 v[i].blue_mask == 0xFF;
    }
  return false;
}

class SharedMemoryTarget final : public PresentTarget {
 public:
  SharedMemoryTarget(std::shared_ptr<DeviceCore> core, HWND window, std::shared_ptr<SharedWindow> shared,
                     xcb_connection_t* connection, xcb_window_t xwin, xcb_gcontext_t gc, int width, int height)
      : m_core(std::move(core)),
        m_window(window),
        m_shared(std::move(shared)),
        m_connection(connection),
        m_xwin(xwin),
        m_gc(gc),
        m_windowWidth(width),
        m_windowHeight(height),
        m_resolved(m_core),
        m_scaled(m_core),
        m_picture(window) {}

  ~SharedMemoryTarget() override {
    UnwatchWindowEnd(m_window, m_shared.get());
    std::lock_guard<std::mutex> hold(m_shared->lock);
    if (!Lost(*m_core)) {
      if (m_pending) xcb_discard_reply(m_connection, m_copied.sequence);
      m_segment.Free(true);
      xcb_free_gc(m_connection, m_gc);
      xcb_flush(m_connection);
    }
  }

  bool SharesMemory() const override { return true; }

  HRESULT Show(DeviceCore& core, Texture& backBuffer, UINT, bool keepShape) override {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    // The window is gone, or the connection: the frames are counted, shown
    // nowhere.
    if (m_shared->gone || Lost(core)) return S_OK;
    // The server has copied the last frame out of the segment once it has
    // answered the question asked after it.
    if (m_pending) {
      m_pending = false;
      std::free(xcb_get_input_focus_reply(m_connection, m_copied, nullptr));
      if (Lost(core)) return S_OK;
    }
    // The client area as the window layer has it, which follows the
    // window's sizes as they are made or reported.
    plat::Rect client;
    if (plat::GetClientRect(m_window, &client)) {
      m_windowWidth = client.Width();
      m_windowHeight = client.Height();
    }
    if (m_windowWidth <= 0 || m_windowHeight <= 0 || m_windowWidth > 0xFFFF || m_windowHeight > 0xFFFF) return S_OK;
    const size_t size = static_cast<size_t>(m_windowWidth) * static_cast<size_t>(m_windowHeight) * 4;
    if (m_segment.Size() != size && !m_segment.Make(m_connection, size)) {
      // Said once for the size, not for every frame that fails the same way.
      if (m_refusedSize != size) Log("Present: no shared memory of %zu bytes for the window", size);
      m_refusedSize = size;
      return E_FAIL;
    }
    m_refusedSize = 0;
    const GLuint picture = Picture(core, backBuffer, keepShape);
    glGetTextureImage(picture, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(size), m_segment.Address());
    HRESULT hr = TakeGLError("Present");
    if (FAILED(hr)) return hr;
    xcb_shm_put_image(m_connection, m_xwin, m_gc, static_cast<uint16_t>(m_windowWidth),
                      static_cast<uint16_t>(m_windowHeight), 0, 0, static_cast<uint16_t>(m_windowWidth),
                      static_cast<uint16_t>(m_windowHeight), 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment.Id(), 0);
    m_copied = xcb_get_input_focus(m_connection);
    m_pending = true;
    xcb_flush(m_connection);
    return S_OK;
  }

 private:
  bool Lost(DeviceCore& core) {
    // The display first: once it is not the window layer's any more, its
    // connection may be gone.
    if (!m_shared->lost &&
        (plat::X11DisplayLost(core.Display()->X11Display()) || xcb_connection_has_error(m_connection)))
      m_shared->lost = true;
    return m_shared->lost;
  }

  // The texture holding the frame at the window's size, row 0 at the top,
  // its bytes as the back buffer's whatever their colour encoding: stretched
  // over the client area, whoever sized it, or at its own shape with black
  // bands.
  GLuint Picture(DeviceCore& core, Texture& backBuffer, bool keepShape) {
    const TextureDesc& desc = backBuffer.Desc();
    const auto width = static_cast<GLint>(desc.width), height = static_cast<GLint>(desc.height);
    m_picture.Tell(width, height, keepShape);
    const bool sameSize = width == m_windowWidth && height == m_windowHeight;
    if (desc.sample.Count <= 1 && sameSize) return backBuffer.Name();
    core.State().ScissorTest(false);
    glDisable(GL_FRAMEBUFFER_SRGB);
    GLuint source = SingleSampled(core, backBuffer, m_resolved);
    if (!sameSize) {
      const plat::Rect place = plat::PicturePlacement(width, height, m_windowWidth, m_windowHeight, keepShape);
      const GLuint scaled = m_scaled.Get(m_windowWidth, m_windowHeight, GL_RGBA8);
      if (place != plat::Rect{0, 0, m_windowWidth, m_windowHeight}) {
        static constexpr GLubyte kBlack[4] = {0, 0, 0, 255};
        glClearTexImage(scaled, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlack);
      }
      const bool placedAtSize = place.Width() == width && place.Height() == height;
      CopyTextureInto(core, source, width, height, scaled, place, placedAtSize ? GL_NEAREST : GL_LINEAR);
      source = scaled;
    }
    glEnable(GL_FRAMEBUFFER_SRGB);
    return source;
  }

  std::shared_ptr<DeviceCore> m_core;
  HWND m_window;
  std::shared_ptr<SharedWindow> m_shared;
  xcb_connection_t* m_connection;
  xcb_window_t m_xwin;
  xcb_gcontext_t m_gc;
  int m_windowWidth;
  int m_windowHeight;
  Segment m_segment;
  size_t m_refusedSize = 0;  // the size a segment was last refused at
  // The question asked after the last copy, not yet answered.
  xcb_get_input_focus_cookie_t m_copied{};
  bool m_pending = false;
  OwnedTexture m_resolved, m_scaled;
  PictureSize m_picture;
};

}  // namespace

bool MakeX11SharedMemoryTarget(const std::shared_ptr<DeviceCore>& core, HWND window, unsigned long xwin,
                               std::unique_ptr<PresentTarget>& out) {
  Display* x11 = core->Display()->X11Display();
  if (!x11 || plat::X11DisplayLost(x11)) return false;
  xcb_connection_t* connection = XGetXCBConnection(x11);
  if (!connection || xcb_connection_has_error(connection)) return false;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
  if (!shm || !shm->present) return false;
  const auto target = static_cast<xcb_window_t>(xwin);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, target), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, target), nullptr);
  const bool fits = geometry && attributes && WritesItsPixels(connection, geometry->depth, attributes->visual);
  const int width = geometry ? geometry->width : 0, height = geometry ? geometry->height : 0;
  std::free(geometry);
  std::free(attributes);
  if (!fits) return false;
  // Whether the server can map the program's memory: one small segment
  // tried (a server on another machine cannot).
  {
    Segment probe;
    if (!probe.Make(connection, 4096)) return false;
    probe.Free(true);
  }
  auto shared = std::make_shared<SharedWindow>();
  if (!WatchWindowEnd(window, shared)) return false;
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  // No exposure events for the copies.
  const uint32_t noExposures = 0;
  xcb_create_gc(connection, gc, target, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  out = std::make_unique<SharedMemoryTarget>(core, window, std::move(shared), connection, target, gc, width, height);
  return true;
}

}  // namespace kd3d11
