// Attributes as scripts set them on elements mapped onto engine widgets:
// fuzzer-chosen names (the value, visibility, activity and list-row names
// among them) and values set on a dialog of lists, toggles in a radio, a
// zbox, edits, a canvas and buttons; widget commands and keys raised on the
// dialog window, with callbacks that answer what the input says or destroy
// their element or dialog; animation ticks between. After every step each
// widget the lookup names must belong to a live element, and no widget may
// wait for a disposal outside a dispatch.
#include <cstdlib>
#include <string>

#include "fuzz/support/destroysteps.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/testfont.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/iup.h"
#include "iup/koanimate.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/koshow.h"
#include "tests/iup/destroyall.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// The elements by handle name; looked up again before each use, since a
// step may destroy any of them.
constexpr const char* kNames[] = {"dlg",   "box",  "label", "button", "radio", "t1",    "t2",    "single", "multi",
                                  "drop",  "ctrl", "row1",  "zbox",   "z1",    "z2",    "z3",    "text",   "edit",
                                  "canvas", "frame", "inner"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// Attribute names worth reaching often; the input may also spell its own.
constexpr const char* kAttributes[] = {
    "VALUE",   "VISIBLE",  "ACTIVE",   "REPOPULATELIST", "1",        "2",         "3",      "4",
    "5",       "9",        "MULTIPLE", "SLIDE",          "ALL",      "SIZE",      "RASTERSIZE", "TITLE",
    "FONT",    "EXPAND",   "KO_LISTSEL", "WIN_LASTTOGGLE", "DEFAULTENTER", "DEFAULTESC", "K_ANY", "ACTION",
    "BUTTON_CB", "CLOSE_CB", "GETFOCUS_CB", "KILLFOCUS_CB", "BEGINDRAG_CB", "CARET_CB", "HANDLE_VIRTUAL_DEFAULT",
    "DROPDOWN", "BGCOLOR", "SCROLL",   "3DMODE",         "ALPHA"};
constexpr size_t kAttributeCount = sizeof kAttributes / sizeof kAttributes[0];

// Values worth reaching often.
constexpr const char* kValues[] = {"YES", "NO", "ON", "OFF", "+-+", "-+-+", "2", "0", "-1", "z2", "z3", "t2",
                                   "t1", "answer", "destroy-self", "destroy-dialog", "", "99999999999", "10x10"};
constexpr size_t kValueCount = sizeof kValues / sizeof kValues[0];

constexpr int32_t kCodes[] = {WNDCMD_LISTSELECT, WNDCMD_LISTACTIVATE, WNDCMD_CLICK,   WNDCMD_DRAGSTART,
                              WNDCMD_TOP,        WNDCMD_BOTTOM,       WNDCMD_ITEMOFF, WNDCMD_ITEMON,
                              WNDCMD_ENTER,      WNDCMD_ESCAPE,       WNDCMD_ROWDRAG, WNDCMD_FOCUS,
                              WNDCMD_MOUSEENTER, WNDCMD_MOUSELEAVE,   WNDCMD_LONGPRESS, WNDCMD_PANBEGIN,
                              WNDCMD_PASSUP,     WNDCMD_MENUACTION,   WNDCMD_POINTERDEFAULT};
constexpr int32_t kKeys[] = {KEY_ENTER, KEY_ESCAPE, KEY_TAB, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_PAD_A, KEY_PAD_B, 'a'};

// The answer the next "answer" callback gives.
int g_answer = IUP_DEFAULT;

int Answer(Ihandle*, std::span<const Ivalue>) { return g_answer; }

Ihandle* Named(Ihandle* e, const char* name) {
  IupSetHandle(name, e);
  return e;
}

void Build() {
  Ihandle* single = Named(IupList("answer"), "single");
  IupSetAttributes(single, "1=a,2=b,3=c,4=d");
  Ihandle* multi = Named(IupList("answer"), "multi");
  IupSetAttributes(multi, "1=a,2=b,3=c,4=d,MULTIPLE=YES");
  Ihandle* drop = Named(IupList("answer"), "drop");
  IupSetAttributes(drop, "1=x,2=y,DROPDOWN=YES");
  Ihandle* ctrl = Named(IupList("answer"), "ctrl");
  IupAppend(ctrl, Named(IupLabel("row"), "row1"));
  IupAppend(ctrl, IupLabel("row 2"));
  Ihandle* radio = Named(IupCreate("radio", IupVbox(Named(IupToggle("t1", "answer"), "t1"),
                                                  Named(IupToggle("t2", "answer"), "t2"), nullptr),
                                   nullptr),
                         "radio");
  Ihandle* zbox = Named(IupZbox(Named(IupLabel("1"), "z1"), Named(IupLabel("2"), "z2"), Named(IupLabel("3"), "z3"),
                                nullptr),
                        "zbox");
  Ihandle* frame = Named(IupCreate("frame", nullptr), "frame");
  IupAppend(frame, Named(IupVbox(IupLabel("in frame"), nullptr), "inner"));
  Ihandle* box = Named(IupVbox(Named(IupLabel("label"), "label"), Named(IupButton("b", "answer"), "button"), radio,
                               single, multi, drop, ctrl, zbox, Named(IupText("answer"), "text"),
                               Named(IupMultiLine("answer"), "edit"), Named(IupCanvas(nullptr), "canvas"), frame,
                               nullptr),
                       "box");
  Ihandle* dialog = Named(IupDialog(box), "dlg");
  IupSetAttributes(dialog, "TITLE=fuzz,DEFAULTENTER=button,DEFAULTESC=button,CLOSE_CB=answer,K_ANY=answer");
  IupShowXY(dialog, 20, 20);
}

void CheckInvariants() {
  if (kesfuzz::DestroyedElementFault()) std::abort();
}

std::string Text(kesfuzz::Input& in) {
  const std::string_view bytes = in.Take(in.U8() % 24);
  return std::string(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(new kestest::RecordingGKGL);
  g_supervisor = supervisor;
  kesfuzz::InstallDefaultTestFont();
  CreateDialogLists();
  koCreateMaps();
  koInstallNative(&koEngineNative());
  return 0;
}

// Input: steps of an operation byte and its operands. The operation's low
// three bits: 0-3 set an attribute (a listed or spelled name, a listed or
// spelled value, or none), 4 a command to the dialog window from an
// element's widget, 5 a key to the dialog window or an element's widget,
// 6 the callbacks' answer, 7 an animation tick.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IupOpen();
  IupSetFunction("answer", Answer);
  kesfuzz::RegisterDestroyCallbacks();
  g_answer = IUP_DEFAULT;
  Build();
  kesfuzz::Input in(data, size);
  for (int step = 0; step < 64 && !in.Empty(); ++step) {
    const uint8_t op = in.U8();
    Ihandle* e = IupGetHandle(kNames[in.U8() % kNameCount]);
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const uint8_t pick = in.U8();
        const std::string name = (pick & 0x80) ? Text(in) : kAttributes[pick % kAttributeCount];
        const uint8_t how = in.U8();
        const bool none = (how & 3) == 0;
        const bool spelled = (how & 4) != 0;
        const char* listed = kValues[(how >> 3) % kValueCount];
        const std::string value = !none && spelled ? Text(in) : std::string();
        if (!e || name.empty()) break;
        // Listed values are literals and may be kept by pointer; spelled
        // ones are copied, as the binding copies script strings.
        if (none)
          IupSetAttribute(e, name.c_str(), nullptr);
        else if (spelled)
          IupStoreAttribute(e, name.c_str(), value.c_str());
        else
          IupSetAttribute(e, name.c_str(), listed);
        if (koIsLiveHandle(e)) IupGetAttribute(e, name.c_str());
        break;
      }
      case 4: {
        Ihandle* dialog = IupGetHandle("dlg");
        const int32_t code = kCodes[in.U8() % (sizeof kCodes / sizeof kCodes[0])];
        CmdData d;
        d.words[0] = static_cast<int8_t>(in.U8());
        d.words[2] = static_cast<int32_t>(in.U16());
        // Pointer-carrying commands get a live element or nothing.
        if (code == WNDCMD_MENUACTION || code == WNDCMD_POINTERDEFAULT) d.SetPointer(nullptr);
        if (code == WNDCMD_FOCUS) d.words[0] = (d.words[0] & 1) ? FOCUS_GAINED : FOCUS_LOST;
        if (dialog && dialog->native) {
          const WindowDispatchScope scope;
          const CmdId sender = e && e->native ? e->native->id : 0;
          dialog->native->HandleCommand(sender, code, &d);
        }
        break;
      }
      case 5: {
        const int32_t key = kKeys[in.U8() % (sizeof kKeys / sizeof kKeys[0])];
        const int32_t pressed = in.U8() & 1;
        Ihandle* dialog = IupGetHandle("dlg");
        const WindowDispatchScope scope;
        GKWnd* target = (op & 8) && e && e->native ? e->native : (dialog ? dialog->native : nullptr);
        if (target) target->HandleKey(key, pressed, 0);
        break;
      }
      case 6: {
        static constexpr int kAnswers[] = {IUP_DEFAULT, IUP_IGNORE, IUP_CLOSE, IUP_CONTINUE, -5, -6, 0, 1};
        g_answer = kAnswers[in.U8() % 8];
        break;
      }
      default:
        koTickAnimations(static_cast<float>(in.U8()) / 100.0f);
        break;
    }
    CheckInvariants();
  }
  iuptest::DestroyAllElements();
  IupClose();
  return 0;
}
