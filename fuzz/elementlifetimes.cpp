// How elements live and die, as an interface script makes and ends them: in
// the program's own script state (the toolkit opened by the script layer's
// start, the sample tree's toolkit scripts, the script timers on the
// reactor), the driver fuzz/elementlifetimes.lua reads the input as calls of
// the table iup over a pool of elements of every kind: making them (with
// pool elements as children), appending, detaching, destroying, mapping,
// showing, hiding, modal popups ended by a timer, chained boxes (a box's
// timer hides or destroys it and pops up the next box, which must wait for
// its own answer), churn under a waiting box, popups whose dialog the
// showing's own callbacks hide or destroy, boxes popped from a drag's
// callbacks and answered by the player's click, ResetIup, attributes
// (names of other elements among the values, list rows), handle names,
// callbacks, timers and coroutines that run further calls, keys and widget
// commands, and the player's pointer over widgets the toolkit moves (a
// position box placing its children again, scrolling into view and back,
// animations, a dialog shown elsewhere) with hover, leave and focus
// callbacks that end what is around them. The pool drops what iup.IsValid
// no longer answers for after every call. No script callback may start in
// the middle of one of the toolkit's walks or of a mapping (each holds what
// it raises until it is over). After every step the element tree must hold
// together (every parent and every linked child of a live element is live,
// and a linked child's parent is the element that links it), every widget
// the lookup names must belong to a live element, what a popup's turn made
// and disposed of must be freed by the turn's end, a popup's loop may wait
// only while its dialog shows and begins with no capture held outside the
// boxes, and a frame is drawn with
// the due timers run: through the graphics proxy the program records its
// frames on, replayed onto the tests' recording driver (which keeps no
// record of the calls), so textures are made and their images handed over
// as in a run. Every input ends with a fresh toolkit (ResetIup), the clock
// back at its start and no timers, where the next begins.
//
// The driver's vocabulary is the binding's: every function the binding
// registers into the table iup (noted as it registers them) and every one
// the toolkit scripts add, and every attribute that names another element
// (the toolkit's own table of them, iup/konaming.h).
//
// KES_FUZZ_TRACE=1 writes every call to standard error before it runs.
// KES_FUZZ_VOCABULARY=<file> writes, instead of fuzzing, what the binding
// registered into iup ("registered <name>"), the functions the table iup
// holds ("iup <name>"), the attributes that name elements ("naming <name>")
// and the driver's vocabulary ("function <name>", "attribute <name>", and
// "step <call> <first byte>" for its calls), one a line, and ends the
// program: the vocabulary test reads it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/input/inputdispatch.h"
#include "client/scripthooks.h"
#include "fuzz/support/destroysteps.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/sourcefile.h"
#include "fuzz/support/toolkitrig.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyinput.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkedit.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "gk/widgets/wndtypes.h"
#include "iup/idlglist.h"
#include "iup/ihandle.h"
#include "iup/iup.h"
#include "iup/koanimate.h"
#include "iup/kodrag.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/konative.h"
#include "iup/koshow.h"
#include "iup/kowalk.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluacallbacks.h"
#include "lua/base/luaregister.h"
#include "lua/luastate.h"
#include "lua/luatimer.h"

namespace {

constexpr int64_t kStartTime = 0x10000;
constexpr int kFrameMs = 16;
// A popup's loop draws at most this many frames: its timer, at most 96 ms
// away, ends it before.
constexpr int kPopupFrames = 8;

lua_State* g_L = nullptr;
int g_run = LUA_NOREF;
kestest::RecordingGKGL* g_gl = nullptr;
EventManager* g_events = nullptr;
GameClock* g_clock = nullptr;
// The names the binding registered into the table iup as it opened.
std::vector<std::string>* g_registered = nullptr;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("elementlifetimes: %s", what); }

// The end of a frame: the proxy presents what it recorded, the driver's
// side replays it, and the proxy lets go of what the frame two before
// handed over (the images of the textures made then among it).
void Present() {
  GKGL_Proxy* proxy = g_supervisor->MainProxy();
  proxy->Present();
  proxy->TryReplayCommands();
  g_gl->ClearCalls();
}

// One frame as the main loop runs it for the interface: the clock ticks,
// due timers run, animations step and the dialogs are drawn through the
// proxy.
void Frame() {
  g_fixed_time += kFrameMs;
  g_clock->Tick();
  g_events->ProcessEvents();
  koTickAnimations(kFrameMs / 1000.0f);
  DrawDialogs(g_supervisor->CurrentGKGL());
  Present();
}

// A popup's dialog (listed and modal) that is no longer shown: its popup
// would wait for a hide that has already happened.
bool AModalDialogHidden() {
  for (const GDialog* dialog : DialogList)
    if ((dialog->flags & WNDFLAG_MODAL) && !dialog->IsShown()) return true;
  return false;
}

// The window's top-level window.
const GKWnd* RootOf(const GKWnd* window) {
  while (window->parent) window = window->parent;
  return window;
}

// Whether a window outside every modal dialog holds the pointer's capture.
bool CapturedOutsideTheBoxes() {
  const auto* holder = dynamic_cast<const GKWnd*>(CaptureTarget);
  if (!CaptureTarget) return false;
  return !holder || !(RootOf(holder)->flags & WNDFLAG_MODAL);
}

// A modal popup's own loop: frames until the popup's dialog goes, as the
// main loop does for a popup. A popup's loop is a loop of its own for the
// disposal rule: what its turns made and disposed of is freed by the end of
// each turn, and only what existed before it waits. A loop waits only while
// its dialog shows: one hidden, by its showing's callbacks among them, has
// ended its popup. And the box's first press is its own: no capture from
// before it (a press that opened it, a drag's source) holds the pointer as
// its loop begins.
void PopupLoop(const LoopLeave* leave) {
  if (!leave->requested && CapturedOutsideTheBoxes())
    Fail("a popup's loop begins with the pointer captured outside it");
  for (int i = 0; i < kPopupFrames && !leave->requested; ++i) {
    if (AModalDialogHidden()) Fail("a popup's loop waits on after its dialog hid");
    Frame();
    if (PendingWindowDisposalsOfThisLoop() != 0) Fail("what a popup's turn made and disposed of outlives the turn");
  }
}

// The element tree holds together: every live element's parent is live,
// and each child it links is live and has it as its parent. (A dialog's
// menu is the one element whose parent does not link it.)
const char* TreeFault() {
  for (Ihandle* e : *s_livehandles) {
    if (e->parent && !koIsLiveHandle(e->parent)) return "a live element's parent was destroyed";
    size_t count = 0;
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
      if (!koIsLiveHandle(c)) return "a live element still links a destroyed child";
      if (c->parent != e) return "a linked child has another element as its parent";
      if (++count > s_livehandles->size()) return "an element's children form a loop";
    }
  }
  for (Ihandle* d = iupDlgListFirst(); d; d = iupDlgListNext())
    if (!koIsLiveHandle(d)) return "the dialog list holds a destroyed dialog";
  return nullptr;
}

int Check(lua_State*) {
  if (const char* fault = TreeFault()) Fail(fault);
  if (const char* fault = kesfuzz::DestroyedElementFault()) Fail(fault);
  return 0;
}

// A fault the driver's own checks found.
int Fault(lua_State* L) { Fail(luaL_checkstring(L, 1)); }

int Frames(lua_State* L) {
  const int count = static_cast<int>(luaL_checknumber(L, 1));
  for (int i = 0; i < count && i < 8; ++i) Frame();
  return 0;
}

// The widget of the element: its own, else its dialog's.
GKWnd* WidgetOf(Ihandle* e) {
  if (!e) return nullptr;
  if (e->native) return e->native;
  Ihandle* dialog = IupGetDialog(e);
  return dialog ? dialog->native : nullptr;
}

int Key(lua_State* L) {
  static constexpr int32_t kKeys[] = {KEY_ENTER, KEY_ESCAPE, KEY_TAB, KEY_UP, KEY_DOWN, KEY_SPACE, 'a', KEY_PAD_A};
  Ihandle* e = iupluaTestIhandle(L, 1);
  const int which = static_cast<int>(luaL_checknumber(L, 2));
  GKWnd* target = WidgetOf(e);
  if (!target) return 0;
  const int32_t key = kKeys[which % static_cast<int>(std::size(kKeys))];
  const WindowDispatchScope scope;
  target->HandleKey(key, 1, 0);
  return 0;
}

// A command from the element's widget to its dialog's window, as the
// widget sends it when the player uses it.
int Command(lua_State* L) {
  static constexpr int32_t kCodes[] = {WNDCMD_CLICK,  WNDCMD_LISTSELECT, WNDCMD_LISTACTIVATE, WNDCMD_ENTER,
                                       WNDCMD_ESCAPE, WNDCMD_FOCUS,      WNDCMD_MOUSEENTER,   WNDCMD_MOUSELEAVE,
                                       WNDCMD_ITEMON, WNDCMD_ITEMOFF};
  Ihandle* e = iupluaTestIhandle(L, 1);
  const int which = static_cast<int>(luaL_checknumber(L, 2));
  const int value = static_cast<int>(luaL_checknumber(L, 3));
  if (!e || !e->native) return 0;
  Ihandle* dialog = IupGetDialog(e);
  if (!dialog || !dialog->native) return 0;
  const int32_t code = kCodes[which % static_cast<int>(std::size(kCodes))];
  CmdData d;
  d.words[0] = code == WNDCMD_FOCUS ? (value & 1 ? FOCUS_GAINED : FOCUS_LOST) : value % 4;
  const WindowDispatchScope scope;
  dialog->native->HandleCommand(e->native->id, code, &d);
  return 0;
}

// The player's pointer moved to the place, through the program's own
// handler of the window's pointer moves (capture, drag, hover, the
// scripts' OnMouseMove), as in a run.
int Move(lua_State* L) {
  const auto x = static_cast<float>(luaL_checknumber(L, 1));
  const auto y = static_cast<float>(luaL_checknumber(L, 2));
  SessionMotionCallback(x, y, 0, 0, 0, nullptr);
  return 0;
}

// What the player's clicks at a person's pace (Pace) left to check.
struct PaceState {
  // Where the last mouse-button event was, and whether there was one.
  float lastX = 0, lastY = 0;
  bool any = false;
  // Button events handled so far: a nested one (a box's click inside a
  // callback) changes it under the outer event.
  uint64_t events = 0;
  // While a pace runs: its releases handed over by the window input, the
  // one that ends it (the second click's), what had the keyboard after it
  // and whether that takes characters; the characters typed behind it.
  bool running = false;
  int releases = 0;
  bool clicked = false;
  const CmdTarget* focusAfter = nullptr;
  bool textFocused = false;
  int typedDelivered = 0;
};
PaceState g_pace;

// A mouse-button event through the program's own handler of the window's
// buttons (a drag's, the capture, the dialogs, the scripts'
// OnMouseButton), as in a run. A press is never a double click far from
// the last button event, whatever the pointer did in between.
void DispatchButtonEvent(int32_t code, float x, float y, int32_t modifiers) {
  const float lastX = g_pace.lastX, lastY = g_pace.lastY;
  const bool any = g_pace.any;
  g_pace.lastX = x;
  g_pace.lastY = y;
  g_pace.any = true;
  const uint64_t event = ++g_pace.events;
  SessionMouseCallback(code, x, y, 0, 0, modifiers, nullptr);
  if (g_pace.events != event || !(code & MOUSE_PRESSED) || !(LastDispatchedButtonFlags() & kDoubleClickFlag)) return;
  if (!any || std::fabs(x - lastX) > 3 || std::fabs(y - lastY) > 3)
    Fail("a press far from the last button event was taken as a double click");
}

// The window input's button events on their way from the queues.
void QueuedButton(int32_t code, float x, float y, float, float, int32_t modifiers, void*) {
  DispatchButtonEvent(code, x, y, modifiers);
  if (!g_pace.running || (code & MOUSE_PRESSED) || ++g_pace.releases != 2) return;
  g_pace.clicked = true;
  g_pace.focusAfter = FocusTarget;
  g_pace.textFocused = dynamic_cast<const GKEdit*>(FocusTarget) != nullptr;
}

// The window input's characters: one typed behind a click reaches what the
// click left holding the keyboard, never what held it before.
void QueuedCharacter(int32_t code, void*) {
  if (g_pace.running) {
    if (!g_pace.clicked) Fail("a key typed after a click reached the game before the click");
    if (g_pace.typedDelivered++ == 0 && FocusTarget != g_pace.focusAfter)
      Fail("a key typed after a click went to another holder than the click left");
  }
  SessionCharCallback(code, nullptr);
}

// The player's left button pressed (true) or let go at the place. Each
// press a second after the last: never a double click.
int Button(lua_State* L) {
  const auto x = static_cast<float>(luaL_checknumber(L, 1));
  const auto y = static_cast<float>(luaL_checknumber(L, 2));
  const bool pressed = lua_toboolean(L, 3) != 0;
  if (pressed) g_fixed_time += 1000;
  DispatchButtonEvent(pressed ? MOUSE_LEFT | MOUSE_PRESSED : MOUSE_LEFT, x, y, 0);
  return 0;
}

// The game's turn at the window's input: what waits in the queues.
void DeliverInput() {
  if (GKGL_Proxy* proxy = g_supervisor->MainProxy()) proxy->ProcessInput(0);
}

// The player's two clicks at a person's pace through the window's input
// queues, as the window thread hands them to the game: at the first place,
// then, the pointer carried over, at the second, gap ms of the game's time
// later (hold: in the same frame, both waiting for one turn of the game),
// and two keys typed right behind the second. The keys reach what that
// click left holding the keyboard; a text it focused takes them.
int Pace(lua_State* L) {
  const auto x1 = static_cast<float>(luaL_checknumber(L, 1));
  const auto y1 = static_cast<float>(luaL_checknumber(L, 2));
  const auto x2 = static_cast<float>(luaL_checknumber(L, 3));
  const auto y2 = static_cast<float>(luaL_checknumber(L, 4));
  const int gap = static_cast<int>(luaL_checknumber(L, 5));
  const bool hold = lua_toboolean(L, 6) != 0;
  // A pace inside a pace (a callback's body) is the outer one's business.
  if (g_pace.running) return 0;
  g_fixed_time += 1000;
  g_pace.running = true;
  g_pace.releases = 0;
  g_pace.clicked = false;
  g_pace.focusAfter = nullptr;
  g_pace.textFocused = false;
  g_pace.typedDelivered = 0;
  QueueMotionEvent(x1, y1, 0, 0, 0, nullptr);
  QueueMouseEvent(MOUSE_LEFT | MOUSE_PRESSED, x1, y1, 0, 0, 0, nullptr);
  QueueMouseEvent(MOUSE_LEFT, x1, y1, 0, 0, 0, nullptr);
  if (!hold) {
    DeliverInput();
    g_fixed_time += gap;
  }
  for (int i = 1; i <= 4; ++i)
    QueueMotionEvent(x1 + (x2 - x1) * static_cast<float>(i) / 4, y1 + (y2 - y1) * static_cast<float>(i) / 4, 0, 0, 0,
                     nullptr);
  QueueMouseEvent(MOUSE_LEFT | MOUSE_PRESSED, x2, y2, 0, 0, 0, nullptr);
  QueueMouseEvent(MOUSE_LEFT, x2, y2, 0, 0, 0, nullptr);
  QueueCharEvent('x', nullptr);
  QueueCharEvent('y', nullptr);
  DeliverInput();
  const bool missed = g_pace.clicked && g_pace.textFocused && g_pace.typedDelivered == 0;
  g_pace.running = false;
  // Whatever a box kept waiting in the queues is not the next step's.
  DeliverInput();
  if (missed) Fail("a key typed after a click that focused a text never reached it");
  return 0;
}

// Whether a press at the place reaches the element's own widget: it is what
// the pointer meets there (the topmost dialog there, a modal one before
// all), and no window outside its dialog (a popup menu opened since) holds
// the capture.
int Hit(lua_State* L) {
  Ihandle* e = iupluaTestIhandle(L, 1);
  const auto x = static_cast<float>(luaL_checknumber(L, 2));
  const auto y = static_cast<float>(luaL_checknumber(L, 3));
  const auto* holder = dynamic_cast<const GKWnd*>(CaptureTarget);
  const bool free = !CaptureTarget || (holder && e && e->native && RootOf(holder) == RootOf(e->native));
  lua_pushboolean(L, e && e->native && free && FindWindowAtPoint(x, y) == e->native);
  return 1;
}

// Where the element's own widget lies: x, y, width and height, or nothing.
int Place(lua_State* L) {
  Ihandle* e = iupluaTestIhandle(L, 1);
  const GKWnd* w = e ? e->native : nullptr;
  if (!w) return 0;
  for (const float v : {w->x, w->y, w->width, w->height}) lua_pushnumber(L, v);
  return 4;
}

// A script callback starts: none runs in the middle of one of the
// toolkit's walks or of a mapping, which hold what they raise until they
// are over.
int Entered(lua_State*) {
  if (koWalking()) Fail("a script ran in the middle of one of the toolkit's walks");
  if (CurrentMappingDialog() || CurrentMappingParent()) Fail("a script ran in the middle of a mapping");
  return 0;
}

// The sample tree's toolkit scripts, as the file layer finds them in a run.
void AddToolkitScripts() {
  const std::filesystem::path folder = std::filesystem::path(kesfuzz::SourceTreeRoot()) / "tools/sampledata/lua/iup";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = "lua/iup/" + entry.path().filename().string();
    const std::string bytes = kesfuzz::ReadSourceFile("fuzz_elementlifetimes", ("tools/sampledata/" + name).c_str());
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
  }
}

void PushRig(lua_State* L) {
  lua_newtable(L);
  static const luaL_Reg kRig[] = {{"Frame", Frames},  {"Check", Check},     {"Key", Key},      {"Command", Command},
                                  {"Move", Move},     {"Entered", Entered}, {"Place", Place},  {"Fault", Fault},
                                  {"Button", Button}, {"Hit", Hit},         {"Pace", Pace},
                                  {nullptr, nullptr}};
  for (const luaL_Reg* f = kRig; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  const char* trace = std::getenv("KES_FUZZ_TRACE");
  lua_pushboolean(L, trace && std::strcmp(trace, "1") == 0);
  lua_setfield(L, -2, "trace");
  lua_newtable(L);
  int i = 0;
  for (const IupluaHandlerName& handler : iupluaHandlerNames()) {
    lua_pushstring(L, handler.name.c_str());
    lua_rawseti(L, -2, ++i);
  }
  lua_setfield(L, -2, "callbacks");
  lua_newtable(L);
  i = 0;
  for (const std::string& name : *g_registered) {
    lua_pushstring(L, name.c_str());
    lua_rawseti(L, -2, ++i);
  }
  lua_setfield(L, -2, "registered");
  lua_newtable(L);
  i = 0;
  for (const KoNamingAttribute& attribute : koNamingAttributes()) {
    lua_pushstring(L, attribute.name);
    lua_rawseti(L, -2, ++i);
  }
  lua_setfield(L, -2, "naming");
}

// The strings of the array at the index, sorted.
std::set<std::string> Strings(lua_State* L, int index) {
  std::set<std::string> strings;
  if (!lua_istable(L, index)) return strings;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, index, i);
    if (!lua_isstring(L, -1)) {
      lua_pop(L, 1);
      return strings;
    }
    strings.insert(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
}

// What the vocabulary test reads (see the top); the driver's vocabulary is
// the table on top of the stack.
void WriteVocabulary(const char* path) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& name : *g_registered) out << "registered " << name << "\n";
  lua_getglobal(g_L, "iup");
  if (lua_istable(g_L, -1)) {
    lua_pushnil(g_L);
    while (lua_next(g_L, -2)) {
      if (lua_type(g_L, -2) == LUA_TSTRING && lua_isfunction(g_L, -1)) out << "iup " << lua_tostring(g_L, -2) << "\n";
      lua_pop(g_L, 1);
    }
  }
  lua_pop(g_L, 1);
  for (const KoNamingAttribute& attribute : koNamingAttributes()) out << "naming " << attribute.name << "\n";
  lua_getfield(g_L, -1, "functions");
  for (const std::string& name : Strings(g_L, -1)) out << "function " << name << "\n";
  lua_pop(g_L, 1);
  lua_getfield(g_L, -1, "attributes");
  for (const std::string& name : Strings(g_L, -1)) out << "attribute " << name << "\n";
  lua_pop(g_L, 1);
  lua_getfield(g_L, -1, "steps");
  if (lua_istable(g_L, -1)) {
    lua_pushnil(g_L);
    while (lua_next(g_L, -2)) {
      if (lua_type(g_L, -2) == LUA_TSTRING && lua_type(g_L, -1) == LUA_TNUMBER)
        out << "step " << lua_tostring(g_L, -2) << " " << lua_tointeger(g_L, -1) << "\n";
      lua_pop(g_L, 1);
    }
  }
  lua_pop(g_L, 1);
  out.close();
  std::exit(out ? 0 : 1);
}

// A fresh toolkit, as a script's ResetIup makes it, no timers and the clock
// back at its start.
void Reset() {
  lua_getglobal(g_L, "ResetIup");
  if (lua_pcall(g_L, 0, 0, 0) != 0) Fail("ResetIup failed");
  KillAllTimers(g_L);
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  // What this input's frames handed over is let go within it, not in the
  // next input's frames.
  Present();
  Present();
  koCancelDragDrop();
  // The window's input and the dispatch's memory of it start afresh too.
  ResetInputQueues();
  ResetInputDispatch();
  g_pace = PaceState{};
  g_fixed_time = kStartTime;
  g_clock->Reset(static_cast<int32_t>(kStartTime));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_gl = kesfuzz::OpenRecordedNative();
  // Drawn for what the calls do (textures made, images handed over); what
  // they say is never read.
  g_gl->KeepCalls(false);
  // The program draws through the proxy, which takes over the images of the
  // textures it is asked to make.
  g_supervisor->CreateProxies();
  // The window's input reaches the game through the proxy's queues, as in
  // a run; its buttons and characters are watched on the way.
  Supervisor::InputCallbacks input;
  input.character = QueuedCharacter;
  input.key = SessionKeyCallback;
  input.motion = SessionMotionCallback;
  input.mouse = QueuedButton;
  g_supervisor->SetInputCallbacks(input);
  g_events = new EventManager;
  g_fixed_timestep = -1;
  g_fixed_time = kStartTime;
  g_clock = new GameClock;
  g_clock->Reset(static_cast<int32_t>(kStartTime));
  g_game_clock = g_clock;
  koSetPopupLoop(PopupLoop);
  AddToolkitScripts();
  g_registered = new std::vector<std::string>;
  LuaRegistrationObserver previous = SetLuaRegistrationObserver([](const char* table, const char* name) {
    if (table && name && std::strcmp(table, "iup") == 0) g_registered->push_back(name);
  });
  g_L = InitLua();
  SetLuaRegistrationObserver(std::move(previous));
  if (!g_L) Fail("no script state");
  // The toolkit's error reports print; the search has no use for them.
  luaL_dostring(g_L, "print = function() end");
  const std::string driver = kesfuzz::ReadSourceFile("fuzz_elementlifetimes", "fuzz/elementlifetimes.lua");
  if (luaL_loadbuffer(g_L, driver.data(), driver.size(), "@fuzz/elementlifetimes.lua") != 0)
    Fail(lua_tostring(g_L, -1));
  PushRig(g_L);
  if (lua_pcall(g_L, 1, 2, 0) != 0) Fail(lua_tostring(g_L, -1));
  if (const char* path = std::getenv("KES_FUZZ_VOCABULARY")) WriteVocabulary(path);
  lua_pop(g_L, 1);
  if (!lua_isfunction(g_L, -1)) Fail("the driver answered no function");
  g_run = luaL_ref(g_L, LUA_REGISTRYINDEX);
  Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_rawgeti(g_L, LUA_REGISTRYINDEX, g_run);
  lua_pushlstring(g_L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(g_L, 1, 0, 0) != 0) Fail(lua_tostring(g_L, -1));
  // What the reset leaves is this input's doing, not the next one's.
  Reset();
  Check(g_L);
  return 0;
}
