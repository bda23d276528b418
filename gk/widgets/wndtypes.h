#pragma once
// The numbers every widget, the toolkit layer and the game controls share:
// window flags, kinds, property ids and their value types, command codes,
// the data record that travels with a command, and the key, modifier and
// mouse codes the client shell produces.
#include <cstdint>
#include <cstring>

// --- Window flags (the WNDPROP_FLAGS word).
enum WndFlag : uint32_t {
  WNDFLAG_TABSTOP = 0x1,         // Tab and gamepad navigation may focus it
  WNDFLAG_GROUP = 0x2,           // first window of an arrow-key group
  WNDFLAG_DISABLED = 0x4,        // no input; skipped by pointer and focus searches
  WNDFLAG_SHOWN = 0x8,           // visible when every ancestor is shown too
  WNDFLAG_BORDER = 0x20,         // edits, list frames
  WNDFLAG_NOCAPTURE = 0x40,      // a button takes no mouse capture
  WNDFLAG_MODAL = 0x800000,      // takes all pointer input, ends every dialog search
  WNDFLAG_LIST = 0x1000000,      // list widgets' setting
  WNDFLAG_STAYONTOP = 0x10000000,
  WNDFLAG_LONGPRESS = 0x20000000,  // gamepad A starts a long press instead of a click
  WNDFLAG_WANTPAN = 0x80000000,    // the dialog wants pan commands
};

// --- Window kinds (WNDPROP_KIND).
enum WndKind : uint8_t {
  WNDKIND_WINDOW = 0,
  WNDKIND_DIALOG = 1,
  WNDKIND_BUTTON = 2,
  WNDKIND_TEXT = 3,
  WNDKIND_3DVIEW = 4,
  WNDKIND_2DLINE = 5,
  WNDKIND_CHOICE = 6,
  WNDKIND_EDIT = 7,
  WNDKIND_ICON = 8,
  WNDKIND_LABEL = 9,
  WNDKIND_LIST = 10,
  WNDKIND_SCROLLBAR = 11,
  WNDKIND_TABCONTROL = 12,
  WNDKIND_SEGMENTED = 13,
  WNDKIND_TREE = 14,
};

// --- What GKWnd::GetProperty answers.
enum WndPropType : int32_t {
  WNDPROPTYPE_NONE = 0,
  WNDPROPTYPE_FLOAT = 1,
  WNDPROPTYPE_INT = 2,
  WNDPROPTYPE_STRING = 3,
  WNDPROPTYPE_BLOCK = 4,
};

// --- Property ids.
enum WndProp : int32_t {
  WNDPROP_STYLE = 0,
  WNDPROP_X = 1,
  WNDPROP_Y = 2,
  WNDPROP_WIDTH = 3,
  WNDPROP_HEIGHT = 4,
  WNDPROP_FGCOLOR = 5,
  WNDPROP_BGCOLOR = 6,
  WNDPROP_LABEL = 7,
  WNDPROP_ALIGNMENT = 8,
  WNDPROP_TEXT = 9,
  WNDPROP_VALUE = 10,
  WNDPROP_MIN = 11,
  WNDPROP_MAX = 12,
  WNDPROP_IMAGE = 13,
  WNDPROP_IMPRESS = 14,
  WNDPROP_IMINACTIVE = 15,
  WNDPROP_IMMOUSEOVER = 16,
  WNDPROP_IMCHECK = 17,
  WNDPROP_IMCHECKINACTIVE = 18,
  WNDPROP_HOTKEY = 19,
  WNDPROP_FLAGS = 20,
  WNDPROP_ADDITEM = 21,
  WNDPROP_REMOVEITEM = 22,
  WNDPROP_SLICEWIDTH = 23,
  WNDPROP_SLICEHEIGHT = 24,
  WNDPROP_STATE = 25,
  WNDPROP_PAGESIZE = 26,
  WNDPROP_WANTTAB = 27,
  WNDPROP_FONTSIZE = 28,
  WNDPROP_FONTNAME = 29,
  WNDPROP_PASSWORD = 30,
  WNDPROP_READONLY = 31,
  // Each arrow image with its pressed, inactive, mouse-over and segmented
  // variants (the last a float).
  WNDPROP_IMAGESCROLLUP = 32,
  WNDPROP_IMAGESCROLLUPPRESS = 33,
  WNDPROP_IMAGESCROLLUPINACTIVE = 34,
  WNDPROP_IMAGESCROLLUPMOUSEOVER = 35,
  WNDPROP_IMAGESCROLLUPSEGMENTED = 36,
  WNDPROP_IMAGESCROLLDOWN = 37,
  WNDPROP_IMAGESCROLLDOWNPRESS = 38,
  WNDPROP_IMAGESCROLLDOWNINACTIVE = 39,
  WNDPROP_IMAGESCROLLDOWNMOUSEOVER = 40,
  WNDPROP_IMAGESCROLLDOWNSEGMENTED = 41,
  WNDPROP_IMAGESCROLLLEFT = 42,
  WNDPROP_IMAGESCROLLLEFTPRESS = 43,
  WNDPROP_IMAGESCROLLLEFTINACTIVE = 44,
  WNDPROP_IMAGESCROLLLEFTMOUSEOVER = 45,
  WNDPROP_IMAGESCROLLLEFTSEGMENTED = 46,
  WNDPROP_IMAGESCROLLRIGHT = 47,
  WNDPROP_IMAGESCROLLRIGHTPRESS = 48,
  WNDPROP_IMAGESCROLLRIGHTINACTIVE = 49,
  WNDPROP_IMAGESCROLLRIGHTMOUSEOVER = 50,
  WNDPROP_IMAGESCROLLRIGHTSEGMENTED = 51,
  WNDPROP_IMAGESCROLLBACKGROUND = 52,
  WNDPROP_IMAGESCROLLTHUMB = 53,
  WNDPROP_SCROLLBARWIDTH = 54,
  WNDPROP_CLICKSOUND = 55,
  WNDPROP_SCROLLSTATE = 56,
  WNDPROP_WANTPAN = 57,
  WNDPROP_OVERSCROLLBAR = 58,
  WNDPROP_PLACED3D = 59,
  WNDPROP_RAYHIT = 60,
  WNDPROP_HIGHLIGHTOFFSET3D = 61,
  WNDPROP_HIGHLIGHTCOLOR = 62,
  WNDPROP_FIXEDBGCOLOR = 63,
  WNDPROP_CLEARITEMS = 65,
  WNDPROP_ROWDATA = 66,
  WNDPROP_KIND = 67,
  WNDPROP_MAXCHARS = 68,
  WNDPROP_SEGMENTED = 69,
  WNDPROP_CARET = 70,
  WNDPROP_BLENDMODE = 71,
};

// --- Command codes (CmdTarget::HandleCommand).
enum WndCmd : int32_t {
  WNDCMD_ADDROW = 115,
  WNDCMD_REMOVEROW = 116,
  WNDCMD_LISTSELECT = 117,
  WNDCMD_HEADERCLICK = 118,
  WNDCMD_ROWRIGHTCLICK = 119,
  WNDCMD_ROWOTHERCLICK = 120,
  WNDCMD_LISTACTIVATE = 121,
  WNDCMD_ROWRIGHTDOUBLE = 122,
  WNDCMD_ROWOTHERDOUBLE = 123,
  WNDCMD_CLICK = 128,
  WNDCMD_PRESS = 129,
  WNDCMD_DRAGSTART = 130,
  WNDCMD_LINEUP = 131,
  WNDCMD_LINEDOWN = 132,
  WNDCMD_PAGEUP = 133,
  WNDCMD_PAGEDOWN = 134,
  WNDCMD_TOP = 135,
  WNDCMD_BOTTOM = 136,
  WNDCMD_SCROLLED = 137,
  WNDCMD_THUMBRELEASED = 138,
  WNDCMD_DRAGSCROLLBEGIN = 139,
  WNDCMD_DRAGSCROLLMOVE = 140,
  WNDCMD_DRAGSCROLLEND = 141,
  WNDCMD_PANBEGIN = 142,
  WNDCMD_PANTRACK = 143,
  WNDCMD_PANEND = 144,
  WNDCMD_ITEMOFF = 145,
  WNDCMD_ITEMON = 146,
  WNDCMD_ENTER = 148,
  WNDCMD_ESCAPE = 149,
  WNDCMD_EDITLOSTFOCUS = 150,
  WNDCMD_TABCOMPLETE = 151,
  WNDCMD_EDITKEY = 152,
  WNDCMD_TABSELECT = 153,
  WNDCMD_MOUSEENTER = 159,
  WNDCMD_MOUSELEAVE = 160,
  WNDCMD_NODEDESELECT = 161,
  WNDCMD_NODESELECT = 162,
  WNDCMD_NODERIGHTCLICK = 163,
  WNDCMD_NODEACTIVATE = 164,
  WNDCMD_NODEEXPAND = 166,
  WNDCMD_NODECOLLAPSE = 167,
  WNDCMD_ROWDRAG = 168,
  WNDCMD_PASSUP = 169,
  WNDCMD_FOCUS = 173,
  WNDCMD_LONGPRESS = 176,
  // Reserved for the toolkit layer.
  WNDCMD_MENUACTION = 1337,
  WNDCMD_TITLECHANGED = 1338,
  WNDCMD_POINTERDEFAULT = 1339,
};

// Word 0 of WNDCMD_FOCUS.
constexpr int32_t FOCUS_GAINED = 174;
constexpr int32_t FOCUS_LOST = 175;

// --- Key codes: printable keys are their character (letters lower case).
enum KeyCode : int32_t {
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
  KEY_SPACE = 32,
  KEY_PAGEUP = 3873,
  KEY_PAGEDOWN = 3874,
  KEY_END = 3875,
  KEY_HOME = 3876,
  KEY_LEFT = 3877,
  KEY_UP = 3878,
  KEY_RIGHT = 3879,
  KEY_DOWN = 3880,
  KEY_INSERT = 3885,
  KEY_DELETE = 3886,
  KEY_SHOULDERLEFT = 3942,   // acts as L1
  KEY_SHOULDERRIGHT = 3943,  // acts as R1
  KEY_F1 = 3952,
  KEY_F12 = 3963,
  KEY_PAD_UP = 7955,
  KEY_PAD_DOWN = 7956,
  KEY_PAD_LEFT = 7957,
  KEY_PAD_RIGHT = 7958,
  KEY_PAD_ENTER = 7959,
  KEY_PAD_A = 8032,
  KEY_PAD_B = 8033,
  KEY_PAD_X = 8035,
  KEY_PAD_Y = 8036,
  KEY_PAD_L1 = 8038,
  KEY_PAD_R1 = 8039,
  KEY_PAD_LEFTSTICK = 8042,
  KEY_PAD_RIGHTSTICK = 8043,
  KEY_PAD_START = 8044,
};

// --- Modifier bits (a negative word means Shift).
constexpr int32_t KEYMOD_SHIFT = static_cast<int32_t>(0x80000000u);
constexpr int32_t KEYMOD_CTRL = 0x40000000;
constexpr int32_t KEYMOD_ALT = 0x20000000;

// --- Mouse codes: the button bit, plus MOUSE_PRESSED while down.
enum MouseCode : int32_t {
  MOUSE_PRESSED = 0x1,
  MOUSE_LEFT = 0x8,
  MOUSE_MIDDLE = 0x10,
  MOUSE_RIGHT = 0x20,
  MOUSE_WHEELDOWN = 0x40,
  MOUSE_WHEELUP = 0x80,
};

// Hotkeys compare against the lower-cased key code.
constexpr int32_t LowerKeyCode(int32_t key) { return key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key; }

// The four 32-bit words that travel with every command; unused words are
// zero. Floats and pointers are stored bit for bit.
struct CmdData {
  int32_t words[4] = {0, 0, 0, 0};

  float Float(int i) const {
    float f;
    std::memcpy(&f, &words[i], sizeof f);
    return f;
  }
  void SetFloat(int i, float f) { std::memcpy(&words[i], &f, sizeof f); }
  // A pointer in words 0 and 1.
  void* Pointer() const {
    void* p;
    std::memcpy(&p, words, sizeof p);
    return p;
  }
  void SetPointer(const void* p) { std::memcpy(words, &p, sizeof p); }
};
static_assert(sizeof(CmdData) == 16);
