/*
 * Turns widget commands, focus changes and mouse buttons into the callbacks of the elements that
 * own the widgets. Commands branch on the element's type, while focus, default buttons and mouse
 * buttons have entries of their own. Around callbacks that may end an element, an ElementRef is
 * taken first and tested before the element is used again; an IUP_CLOSE answer to a selection,
 * click or button press closes the dialog. What must outlast one event is kept on the elements:
 * KO_LISTSEL holds a list's last selection for comparison with the next, and WIN_LASTTOGGLE names
 * the toggle a radio last had switched on.
 */
#include "iup/koevents.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkchoice.h"
#include "gk/widgets/gkwnd.h"
#include "iup/elementref.h"
#include "iup/iattrib.h"
#include "iup/itable.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/koshow.h"

namespace {

// The code word of a command carries no button or modifier bits.
constexpr int32_t kButtonCodeMask = 0xfffff8;
// A "BUTTON_CB" press answer: handled, but leave the capture alone.
constexpr int kNoCapture = -5;

// The dialog that holds the element is closed (the element may be the
// dialog itself). Nothing when the element is gone or not mapped.
void CloseDialogOf(const ElementRef& element) {
  Ihandle* e = element.Get();
  if (!e) return;
  Ihandle* dialog = e->type == DIALOG_ ? e : IupGetDialog(e);
  if (dialog && dialog->native) koCloseDialog(dialog->native);
}

// The answer of a callback: IUP_CLOSE closes the element's dialog. True
// when it did. The reference is taken before the callback runs.
bool CloseOnClose(const ElementRef& e, int result) {
  if (result != IUP_CLOSE) return false;
  CloseDialogOf(e);
  return true;
}

// Null and empty text both come back empty, so callers that must tell them apart keep the original
// pointer or a flag beside the copy.
std::string Copy(const char* text) { return text ? std::string(text) : std::string(); }

// Single selection: the former row is switched off first, unless this is a
// confirmation; a close ends the calls.
void SingleSelection(Ihandle* e, Icallback action, const char* previous, const std::string& now, int32_t code) {
  const ElementRef list(e);
  // With previous "3" and now "5", a WNDCMD_LISTSELECT calls the action with (3, 0) and then (5,
  // 1), whereas a confirmation calls it once with (5, 2). Text that is no number becomes 0, for
  // which koCallListAction makes no call.
  if (previous && code == WNDCMD_LISTSELECT) {
    if (CloseOnClose(list, koCallListAction(e, action, std::atoi(previous), 0))) return;
    if (!list) return;
  }
  CloseOnClose(list, koCallListAction(e, action, std::atoi(now.c_str()), code == WNDCMD_LISTSELECT ? 1 : 2));
}

// Multiple selection: one call per mark that changed against the previous
// string; marks beyond its end call nothing; without one every "+" calls.
void MultipleSelection(Ihandle* e, Icallback action, const char* previous, const std::string& now) {
  const ElementRef list(e);
  const size_t before = previous ? std::strlen(previous) : 0;
  // Character i stands for item i + 1. Going from "+--" to "-+-" calls (1, 0) and then (2, 1), and
  // the unchanged third mark calls nothing.
  for (size_t i = 0; i < now.size(); ++i) {
    int state = -1;
    if (!previous) {
      if (now[i] == '+') state = 1;
    } else if (i < before) {
      if (now[i] == '+' && previous[i] == '-') state = 1;
      if (now[i] == '-' && previous[i] == '+') state = 0;
    }
    if (state < 0) continue;
    if (CloseOnClose(list, koCallListAction(e, action, static_cast<int>(i + 1), state))) return;
    if (!list) return;
  }
}

void ListSelection(Ihandle* e, int32_t code, const CmdData& d) {
  const ElementRef list(e);
  Icallback action = koGetCallback(e, "ACTION");
  const char* stored = static_cast<const char*>(iupTableGet(e->env, "KO_LISTSEL"));
  // Copies: a callback may change either attribute or destroy the list.
  const bool hadPrevious = stored != nullptr;
  const std::string previous = Copy(stored);
  // A list with child elements takes its selection from the command, where row 2 becomes "3"; one
  // without takes its VALUE. hasValue keeps a missing VALUE apart from an empty one, so that null
  // and not "" is stored below.
  const bool hasValue = e->firstchild != nullptr || IupGetAttribute(e, "VALUE") != nullptr;
  const std::string now = e->firstchild ? std::to_string(static_cast<int64_t>(d.words[0]) + 1)
                                        : Copy(IupGetAttribute(e, "VALUE"));
  if (action) {
    if (iupGetBoolean(e, "MULTIPLE") == 1)
      MultipleSelection(e, action, hadPrevious ? previous.c_str() : nullptr, now);
    else
      SingleSelection(e, action, hadPrevious ? previous.c_str() : nullptr, now, code);
  }
  if (!list) return;
  // Stored only after the callbacks, and from the copy taken before them: a VALUE changed by a
  // callback is not what the next selection is compared with.
  IupStoreAttribute(e, "KO_LISTSEL", hasValue ? now.c_str() : nullptr);
}

}  // namespace

int koTruncateCoordinate(float v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it. The
  // upper bound is 2 to the 31st because a float cannot hold the largest int exactly; values
  // between the bounds, such as -3.7, simply lose their fraction (-3).
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int>(v);
}

void koButtonStatus(char* text, int32_t flags) {
  struct Position {
    char letter;
    uint32_t bit;
  };
  // The order of the entries is the order of the letters in the text. Flags 0x80000008 give "S", a
  // blank, "1" and then 14 blanks.
  static constexpr Position kPositions[kKoButtonStatusLength] = {
      {'S', 0x80000000u}, {'C', 0x40000000u}, {'1', 0x8},    {'2', 0x10},   {'3', 0x20},     {'4', 0x100},
      {'5', 0x200},       {'6', 0x400},       {'7', 0x800},  {'8', 0x1000}, {'9', 0x2000},   {'A', 0x4000},
      {'B', 0x8000},      {'U', 0x80},        {'D', 0x40},   {'L', 0x1000000}, {'J', 0x10000000}};
  const auto bits = static_cast<uint32_t>(flags);
  for (int i = 0; i < kKoButtonStatusLength; ++i) text[i] = (bits & kPositions[i].bit) ? kPositions[i].letter : ' ';
  text[kKoButtonStatusLength] = '\0';
}

int koActivateDefaultButton(GKWnd* window, const char* attribute) {
  Ihandle* dialog = koElementOfTarget(window);
  const char* name = dialog ? IupGetAttribute(dialog, attribute) : nullptr;
  Ihandle* button = koNamedElement(attribute, name);
  if (!button || button->type != BUTTON_) return 0;
  Icallback action = koGetCallback(button, "ACTION");
  if (!action) return 0;
  // Taken before the action runs, since afterwards the plain dialog pointer may no longer be
  // valid.
  const ElementRef keyed(dialog);
  const int result = action(button, {});
  if (result == IUP_CONTINUE) return 0;
  if (result == IUP_CLOSE) {
    // The callback may have destroyed the dialog already.
    if (Ihandle* still = keyed.Get(); still && still->native) koCloseDialog(still->native);
    return 1;
  }
  return result == IUP_IGNORE ? -1 : 1;
}

void koGotFocus(Ihandle* e) {
  if (!e) return;
  const ElementRef focused(e);
  koCallback(e, "GETFOCUS_CB");
  if (!focused || e->type == DIALOG_) return;
  // The dialog is looked up after the callback, so the element is recorded in the dialog that
  // holds it by then.
  if (Ihandle* dialog = IupGetDialog(e)) koSetElementRef(dialog, "LASTFOCUS_IUPWIN", e);
}

void koFocusChanged(GKWnd* window, Ihandle* e, int32_t how) {
  if (!e) return;
  if (how == FOCUS_GAINED) {
    // Remembered so that the check after the callback notices an element that was unmapped or
    // given another widget; the parent window then gets no command.
    GKWnd* widget = e->native;
    const ElementRef focused(e);
    koGotFocus(e);
    if (!window || !window->parent || !widget || !focused || e->native != widget) return;
    CmdData data;
    data.SetPointer(widget);
    window->parent->HandleCommand(widget->id, WNDCMD_PASSUP, &data);
  } else if (how == FOCUS_LOST) {
    koCallback(e, "KILLFOCUS_CB", {Ivalue::Element(nullptr)});
  }
}

int koCallListAction(Ihandle* list, Icallback callback, int index, int state) {
  if (!list || !callback || index < 1) return 0;
  const std::string name = std::to_string(index);
  // The text may live in a getter's buffer: a copy for the callback.
  const char* text = IupGetAttribute(list, name.c_str());
  // A missing text is still passed as null, not as the empty copy.
  const std::string copy = Copy(text);
  const Ivalue args[3] = {Ivalue::String(text ? copy.c_str() : nullptr), Ivalue::Int(index), Ivalue::Int(state)};
  return callback(list, std::span<const Ivalue>(args, 3));
}

int koCallButtonCb(Ihandle* e, GKWnd* widget, int32_t flags, float x, float y, int32_t mods, bool takeCapture) {
  Icallback cb = e ? koGetCallback(e, "BUTTON_CB") : nullptr;
  if (!cb) return 0;
  char status[kKoButtonStatusLength + 1];
  koButtonStatus(status, flags | mods);
  const bool press = (flags & MOUSE_PRESSED) != 0;
  auto releaseCapture = [&] {
    // Gives the capture up only while this widget holds it, so another widget's capture is left
    // alone and a second call does nothing.
    if (takeCapture && widget && CaptureTarget == widget) widget->ReleaseCapture();
  };
  // A release frees the capture before the callback runs, so a capture the callback sets itself is
  // kept.
  if (!press) releaseCapture();
  const ElementRef pressed(e);
  // The mask keeps bits 3 to 23: flags 0x80000008 arrive as 8, and the shift bit shows only in the
  // status text, which also takes in mods.
  const Ivalue args[5] = {Ivalue::Int(flags & kButtonCodeMask), Ivalue::Int(press ? 1 : 0), Ivalue::Int(koTruncateCoordinate(x)),
                          Ivalue::Int(koTruncateCoordinate(y)), Ivalue::String(status)};
  const int result = cb(e, std::span<const Ivalue>(args, 5));
  if (result == IUP_CLOSE) {
    releaseCapture();
    CloseDialogOf(pressed);
    return 2;
  }
  // A widget whose element went in the callback takes nothing more.
  if (press && takeCapture && widget && result != kNoCapture && pressed && e->native == widget) widget->SetCapture();
  return 1;
}

void koListCommand(Ihandle* e, GKWnd* widget, int32_t code, const CmdData* data) {
  if (!e) return;
  // Stands in for a null data pointer, so the cases below can read the words without a check.
  const CmdData none;
  const CmdData& d = data ? *data : none;
  switch (code) {
    case WNDCMD_LISTSELECT:
    case WNDCMD_LISTACTIVATE:
      ListSelection(e, code, d);
      return;
    case WNDCMD_ITEMOFF:
    case WNDCMD_ITEMON: {
      const int32_t row = d.words[0];
      auto* choice = dynamic_cast<GKChoice*>(widget);
      std::string text;
      bool hasText = false;
      // A row outside the items, or a widget that is no GKChoice, still calls the action, but with
      // a null text. The text is copied because the callback may change the items.
      if (choice && row >= 0 && row < choice->ItemCount()) {
        text = choice->items[static_cast<size_t>(row)];
        hasText = true;
      }
      const ElementRef list(e);
      const int result = koCallback(e, "ACTION", {Ivalue::String(hasText ? text.c_str() : nullptr),
                                                  Ivalue::Int(row + 1), Ivalue::Int(code == WNDCMD_ITEMON ? 1 : 0)});
      CloseOnClose(list, result);
      return;
    }
    // The answer is not looked at, so IUP_CLOSE closes nothing here.
    case WNDCMD_ROWDRAG:
      koCallback(e, "BEGINDRAG_CB", {Ivalue::Int(d.words[0] + 1)});
      return;
    default:
      return;
  }
}

void koToggleAction(Ihandle* e, GKWnd* widget, int32_t code) {
  if (!e) return;
  if (code == WNDCMD_DRAGSTART || code == WNDCMD_LONGPRESS) {
    koCallback(e, "BEGINDRAG_CB");
    return;
  }
  if (code != WNDCMD_CLICK) return;
  const ElementRef clicked(e);
  if (e->type == BUTTON_) {
    CloseOnClose(clicked, koCallback(e, "ACTION"));
    return;
  }
  if (e->type != TOGGLE_) return;
  auto* button = dynamic_cast<GKButton*>(widget);
  // Read before any callback, so the element hears the state it had at the click. A widget that is
  // no GKButton counts as 0.
  const int32_t state = button ? button->GetState() : 0;
  if (Ihandle* radio = iupGetRadio(e)) {
    // In a radio only switching on is acted on; the toggle that goes off hears of it from the one
    // replacing it, in the block below.
    if (state == 0) return;
    const ElementRef radioRef(radio);
    // The toggle last switched on may have been destroyed since: then the
    // reference answers nothing, even if a new toggle took its address.
    Ihandle* last = koGetElementRef(radio, "WIN_LASTTOGGLE");
    if (last && last != e && last->type == TOGGLE_) {
      // The former toggle's button is switched off before its callback, which therefore already
      // finds it off.
      if (auto* lastButton = dynamic_cast<GKButton*>(last->native)) lastButton->SetState(0);
      // Its dialog closes, but the new toggle still hears of the switch.
      const ElementRef former(last);
      CloseOnClose(former, koCallback(last, "ACTION", {Ivalue::Int(0)}));
    }
    if (!clicked) return;
    // The former toggle's callback may have destroyed the radio or moved the new toggle out of it,
    // so both are checked before the toggle is recorded.
    if (Ihandle* still = radioRef.Get(); still && iupGetRadio(e) == still) koSetElementRef(still, "WIN_LASTTOGGLE", e);
  }
  CloseOnClose(clicked, koCallback(e, "ACTION", {Ivalue::Int(state)}));
}

void koMultilineCommand(Ihandle* e, int32_t code) {
  if (!e || (code != WNDCMD_TOP && code != WNDCMD_BOTTOM) || koCommandsQuiet()) return;
  // Both arguments carry the same value: (1, 1) at the bottom and (0, 0) at the top.
  const int atBottom = code == WNDCMD_BOTTOM ? 1 : 0;
  koCallback(e, "CARET_CB", {Ivalue::Int(atBottom), Ivalue::Int(atBottom)});
}

void koElementCommand(Ihandle* e, GKWnd* widget, int32_t code, const CmdData* data) {
  if (!e) return;
  if (e->type == LIST_)
    koListCommand(e, widget, code, data);
  else if (e->type == TOGGLE_ || e->type == BUTTON_)
    koToggleAction(e, widget, code);
  else if (e->type == MULTILINE_)
    koMultilineCommand(e, code);
}
