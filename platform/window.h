#pragma once
// Windows: classes, creation and destruction, showing, caption, geometry,
// focus and activation, painting, screen metrics.
//
// A window belongs to the thread that created it (its owner thread): its
// procedure runs there, messages posted to it go into that thread's queue
// (platform/message.h) and the window ends with its thread. The style,
// show-command, size-type and metric numbers are the ones the game's code
// was written against, so values stored in settings or passed by plug-ins
// keep their meaning.
//
// Notifications the layer generates itself (WM_SIZE, WM_MOVE,
// WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS, WM_SHOWWINDOW,
// WM_CAPTURECHANGED) reach the procedure at once when the change is made on
// the owner thread and are posted to the owner's queue otherwise.
//
// What is really shown is up to the back end (platform/windowbackend.h): the
// headless one records it for tests; a display back end draws it.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace plat {

// 0 is "no window". Handles are never reused within a run.
using WindowHandle = uintptr_t;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};

// A window procedure: (window, message, wParam, lParam) -> result.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_OWNDC = 0x0020;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_CAPTION = 0x00C00000;  // border + dialog frame
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;

// "Let the system choose" for a creation position.
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// WM_SIZE types (wParam).
constexpr uintptr_t SIZE_RESTORED = 0;
constexpr uintptr_t SIZE_MINIMIZED = 1;
constexpr uintptr_t SIZE_MAXIMIZED = 2;

// Metric indices for SystemMetric.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXPADDEDBORDER = 92;

// ---------------------------------------------------------------- classes

struct WindowClass {
  std::string name;  // matched case-insensitively
  WindowProc procedure = nullptr;
  uint32_t style = 0;  // CS_*
};

// False when the name is empty, the procedure is missing or a class of that
// name exists.
bool RegisterWindowClass(const WindowClass& windowClass);
// False when there is no such class or a window of the class still exists.
bool UnregisterWindowClass(const std::string& name);
bool IsWindowClassRegistered(const std::string& name);

// ---------------------------------------------------------------- windows

// What WM_CREATE's lParam points at during creation. width and height are
// the outer size asked for (frame included); the client size is what
// remains inside the frame (with the headless back end's zero frame: the
// same numbers).
struct WindowCreation {
  void* param = nullptr;
  WindowHandle parent = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  const char* caption = "";
  const char* className = "";
};

// Creates a top-level window of a registered class, owned by the calling
// thread (whose message queue is opened). Before returning it sends
// WM_CREATE (lParam = the WindowCreation; a result of -1 destroys the window
// again and creation fails), then WM_SIZE and WM_MOVE; with WS_VISIBLE the
// window is then shown and activated. CW_USEDEFAULT positions (and sizes)
// are chosen by the layer. 0 on failure (unknown class, refused by the back
// end, refused by WM_CREATE). A parent is recorded but windows are never
// nested.
WindowHandle CreateWindow(const std::string& className, const std::string& caption, uint32_t style, int32_t x,
                          int32_t y, int32_t width, int32_t height, WindowHandle parent = 0, void* param = nullptr,
                          uint32_t exStyle = 0);

// Deactivates the window, takes focus and capture from it, sends WM_DESTROY
// and forgets it; messages still queued for it are dropped when dispatched.
// Only the owner thread may destroy a window (false otherwise, and for an
// unknown handle).
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// The owner thread; a default id for an unknown window.
std::thread::id WindowOwnerThread(WindowHandle window);
// The number of windows that exist.
size_t WindowCount();

// The default procedure: WM_CLOSE destroys the window; WM_SYSCOMMAND
// SC_CLOSE sends WM_CLOSE, SC_MINIMIZE and SC_RESTORE show the window so;
// Alt+F4 (WM_SYSKEYDOWN VK_F4) sends SC_CLOSE; WM_PAINT validates the
// window; everything else answers 0.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Shows, hides, minimises or restores. Gives whether the window was visible
// before. Minimising sends WM_SIZE SIZE_MINIMIZED (0 x 0), restoring WM_SIZE
// SIZE_RESTORED with the client size; the commands that activate (SW_SHOW,
// SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED) activate the
// window; SW_MINIMIZE deactivates it.
bool ShowWindow(WindowHandle window, int command);
bool IsWindowVisible(WindowHandle window);
bool IsWindowMinimized(WindowHandle window);

bool SetWindowCaption(WindowHandle window, const std::string& caption);
std::string WindowCaption(WindowHandle window);

// The outer rectangle in screen coordinates, and the client rectangle in
// client coordinates (left and top 0). False for an unknown window.
bool GetWindowRect(WindowHandle window, Rect* out);
bool GetClientRect(WindowHandle window, Rect* out);

// Flags of SetWindowBounds.
constexpr uint32_t kBoundsNoSize = 0x0001;
constexpr uint32_t kBoundsNoMove = 0x0002;
constexpr uint32_t kBoundsNoActivate = 0x0010;
constexpr uint32_t kBoundsShow = 0x0040;
constexpr uint32_t kBoundsHide = 0x0080;
// Moves and sizes the outer rectangle (screen coordinates); sends WM_MOVE
// and WM_SIZE for what changed; kBoundsShow shows (and, unless
// kBoundsNoActivate, activates) the window, kBoundsHide hides it.
bool SetWindowBounds(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags = 0);

// Grows a client rectangle to the outer rectangle a window of that style
// needs (the frame of the current back end; zero when headless).
Rect WindowRectForClient(const Rect& client, uint32_t style, bool hasMenu = false);
// Screen and frame metrics (SM_*); 0 for an index the layer does not know.
// Headless: the desktop size from SetHeadlessDesktopSize or the environment
// variable KES_HEADLESS_DESKTOP ("WIDTHxHEIGHT"), default 1920 x 1080, one
// monitor, every frame metric 0.
// X11: the primary output's size (XRandR, else the screen's), the whole
// screen for the virtual-screen metrics, the outputs lit, every frame
// metric 0 (the window manager's frame lies outside the client area).
int32_t SystemMetric(int index);

// A mode the output the windows are shown on can display (refresh rate =
// numerator / denominator Hz).
struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t refreshNumerator = 60;
  uint32_t refreshDenominator = 1;
  bool operator==(const DisplayMode&) const = default;
};
// The modes of that output as the back end knows them (headless: the
// desktop size at 60 Hz; X11: the primary output's modes from XRandR, else
// the screen's size).
std::vector<DisplayMode> OutputDisplayModes();

// Asks the window system to show the window over its whole output without
// a frame (or to stop): the geometry changes when the window system
// reports it (WM_SIZE, WM_MOVE). False for an unknown window.
bool SetWindowFullScreen(WindowHandle window, bool fullScreen);
bool IsWindowFullScreen(WindowHandle window);

uint32_t WindowStyle(WindowHandle window);
// Gives the previous style; WS_VISIBLE in the new style does not show the
// window (use ShowWindow).
uint32_t SetWindowStyle(WindowHandle window, uint32_t style);

// The size of the picture a presenter stretches over the window's client
// area (a side of 0: none, the picture is the client area). The pointer
// positions the window's messages carry, and the client points of
// ClientToScreen and ScreenToClient, are then points of that picture, so a
// click lands on what the picture shows where it is made, whatever size the
// window system gave the window. False for an unknown window.
//
// With keepShape the presenter shows the picture at its own shape instead,
// as large as the client area holds it, in its middle with black bands
// (PicturePlacement); the pointer maps through that placement, and a point
// in a band is a point outside the picture.
bool SetWindowPictureSize(WindowHandle window, int32_t width, int32_t height, bool keepShape = false);
// Where a picture of that size is shown in a client area of that size: all
// of it, or with keepShape the largest rectangle of the picture's shape in
// its middle. Empty for an empty picture or client area.
Rect PicturePlacement(int32_t pictureWidth, int32_t pictureHeight, int32_t clientWidth, int32_t clientHeight,
                      bool keepShape);

// One pointer-sized value the window's owner may keep with it.
intptr_t WindowUserData(WindowHandle window);
intptr_t SetWindowUserData(WindowHandle window, intptr_t value);

// ------------------------------------------------------ focus and activation

// Gives the keyboard focus (WM_KILLFOCUS to the old, WM_SETFOCUS to the new
// window) and activates the window. Gives the previous focus window.
WindowHandle SetKeyboardFocus(WindowHandle window);
WindowHandle KeyboardFocus();
// Makes the window the active (foreground, topmost) one. When the program
// was inactive, every window gets WM_ACTIVATEAPP with wParam 1 (lParam: 0).
// Gives the previously active window.
WindowHandle ActivateWindow(WindowHandle window);
WindowHandle ActiveWindow();
// True while one of the program's windows is active.
bool IsApplicationActive();

// ---------------------------------------------------------------- painting

// Marks the whole client area as needing a paint. A window that needs one
// gets WM_PAINT when its owner finds nothing else in the queue; showing and
// (for CS_HREDRAW/CS_VREDRAW classes) resizing invalidate it.
bool InvalidateWindow(WindowHandle window);
bool ValidateWindow(WindowHandle window);
// The area to paint (the whole client rectangle), false when none.
bool GetUpdateRect(WindowHandle window, Rect* out);
// Sends WM_PAINT at once when the window needs a paint.
bool UpdateWindow(WindowHandle window);
// Bracket painting: BeginWindowPaint gives a drawing context (non-zero for a
// window that exists) and validates the window.
uintptr_t BeginWindowPaint(WindowHandle window, Rect* paintRect = nullptr);
void EndWindowPaint(WindowHandle window);

// The desktop size the headless back end reports (0 x 0 restores the
// default of the environment or 1920 x 1080).
void SetHeadlessDesktopSize(int32_t width, int32_t height);

}  // namespace plat
