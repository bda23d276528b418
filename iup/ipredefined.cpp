// The ready-made dialogs: list selection, alarm, data entry and text.
#include "iup/ipredefined.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "iup/elementref.h"
#include "iup/idlgparts.h"
#include "iup/imessage.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/koshow.h"
#include "platform/clock.h"

namespace {
namespace predefined {

// The test against this is strict: a repeat 499 ticks later closes the list, one 500 ticks later
// does not.
constexpr uint32_t kDoubleSelectMs = 500;
// The largest column or line count of a list dialog's or a field's size.
constexpr int kListDialogMaxChars = 100000;

bool English() { return std::strcmp(IupGetLanguage(), "ENGLISH") == 0; }

// The list's and the fields' sizes count quarters of a character's width
// and eighths of its height, as the toolkit's sizes once did; here a size
// is in pixels, which left those dialogs a few pixels across, unreadable.
// They become pixels of the element's font: at least one each.
int QuarterWidths(Ihandle* e, int quarters) {
  // The product is taken in 64 bits and the outer max lifts zero and negative counts to 1. With
  // characters 8 pixels wide, 100 quarters give 100 * 8 / 4 = 200 pixels.
  int width = 0, height = 0;
  koGetCharSize(e, &width, &height);
  return static_cast<int>(std::max<int64_t>(int64_t{quarters} * std::max(width, 1) / 4, 1));
}
// Works as QuarterWidths does, on the height: with characters 16 pixels high, 49 eighths give 49 *
// 16 / 8 = 98 pixels.
int EighthHeights(Ihandle* e, int eighths) {
  int width = 0, height = 0;
  koGetCharSize(e, &width, &height);
  return static_cast<int>(std::max<int64_t>(int64_t{eighths} * std::max(height, 1) / 8, 1));
}

Ihandle* Button(const char* title, const char* action, const char* handleName) {
  Ihandle* button = IupButton(nullptr, nullptr);
  IupStoreAttribute(button, "TITLE", title);
  IupSetAttribute(button, "ACTION", action);
  IupSetAttribute(button, "SIZE", "50x");
  // Dialog refers to its buttons by these handle names in DEFAULTENTER and DEFAULTESC, so the name
  // given here and the one given there must be the same text.
  IupSetHandle(handleName, button);
  return button;
}

// The button holds only the name of its action; the IupSetFunction call binds that name to
// iupMessageOk.
Ihandle* OkButton(const char* handleName) {
  IupSetFunction("iup_cb_ok", iupMessageOk);
  return Button(English() ? "OK" : "Confirma", "iup_cb_ok", handleName);
}

// The action name comes from the caller because the dialogs use two spellings, "iup_cb_cancela"
// and "iup_cb_cancel"; each is bound to iupCbCancel here.
Ihandle* CancelButton(const char* handleName, const char* action) {
  IupSetFunction(action, iupCbCancel);
  return Button(English() ? "Cancel" : "Cancela", action, handleName);
}

Ihandle* ButtonRow(Ihandle* ok, Ihandle* cancel) {
  // The stretching fill takes the spare width, which pushes both buttons to the right edge; the
  // "1x" fill only keeps them apart.
  Ihandle* stretch = iupDlgFill();
  IupSetAttribute(stretch, "EXPAND", "HORIZONTAL");
  Ihandle* row = IupHbox(stretch, ok, iupDlgFill("1x"), cancel, nullptr);
  IupSetAttribute(row, "MARGIN", "0x0");
  return row;
}

Ihandle* Column(Ihandle* top, Ihandle* bottom) {
  Ihandle* column = IupVbox(top, iupDlgFill("1x"), bottom, nullptr);
  IupSetAttribute(column, "MARGIN", "10x10");
  IupSetAttribute(column, "GAP", "5");
  return column;
}

// A global that is not set leaves the dialog's own attribute alone instead of clearing it.
void FromGlobals(Ihandle* dialog) {
  for (const char* name : {"PARENTDIALOG", "ICON"})
    if (const char* value = IupGetGlobal(name)) IupStoreAttribute(dialog, name, value);
}

// The dialog of OK and Cancel with the common attributes.
Ihandle* Dialog(Ihandle* column, const char* title, const char* okName, const char* cancelName, bool resizable) {
  // okName and cancelName must be the handle names the two buttons were registered under, since
  // Enter and Escape find them by name.
  Ihandle* dialog = IupDialog(column);
  IupStoreAttribute(dialog, "TITLE", title ? title : "");
  IupSetAttribute(dialog, "MINBOX", "NO");
  IupSetAttribute(dialog, "MAXBOX", "NO");
  if (!resizable) IupSetAttribute(dialog, "RESIZE", "NO");
  IupSetAttribute(dialog, "DEFAULTENTER", okName);
  IupSetAttribute(dialog, "DEFAULTESC", cancelName);
  FromGlobals(dialog);
  return dialog;
}

// Shows the dialog modal. False when a callback destroyed it meanwhile:
// nothing of it can be read then. The references are taken before the box
// runs its nested loop, so an element made there at a freed one's address
// is never read or destroyed in its place.
bool PopUp(const ElementRef& dialog) {
  if (Ihandle* box = dialog.Get()) koPopup(box, -1, -1);
  return static_cast<bool>(dialog);
}

// Does nothing when the dialog is already gone, so it cannot be destroyed twice.
void Destroy(const ElementRef& dialog) {
  if (Ihandle* box = dialog.Get()) IupDestroy(box);
}

// The last selection of a list dialog, kept across calls.
struct LastSelection {
  // Kept apart from the values because a tick count of 0 is a legitimate time and cannot stand for
  // "none yet".
  bool valid = false;
  uint32_t time = 0;
  int item = 0;
};

LastSelection& Last() {
  static LastSelection last;
  return last;
}

// A missing argument and one of another kind both read as 0, which iupCbList takes as a state of
// "not selected" and ignores.
int IntArgument(std::span<const Ivalue> args, size_t i) {
  return i < args.size() && args[i].kind == Ivalue::Kind::kInt ? args[i].i : 0;
}

}  // namespace predefined
}  // namespace

// The result travels through the dialog's STATUS, which the function that opened the popup reads
// once the loop ends. Without a button or a dialog it still closes.
int iupCbCancel(Ihandle* button, std::span<const Ivalue>) {
  if (Ihandle* dialog = button ? IupGetDialog(button) : nullptr) IupSetAttribute(dialog, "STATUS", "-1");
  return IUP_CLOSE;
}

int iupCbList(Ihandle* list, std::span<const Ivalue> args) {
  const int item = predefined::IntArgument(args, 1);
  const int state = predefined::IntArgument(args, 2);
  // Moving the selection can also report the item that lost it; dropping that call keeps it from
  // overwriting the chosen number or the remembered item.
  if (state == 0) return IUP_DEFAULT;
  // Items count from 1 in the list and from 0 in the result: item 3 is stored as "2".
  if (Ihandle* dialog = list ? IupGetDialog(list) : nullptr) IupSetfAttribute(dialog, "_LIST_NUMBER", "%d", item - 1);
  predefined::LastSelection& last = predefined::Last();
  // Across a wrap, a last time of 0xFFFFFF00 and a now of 0x10 differ by 0x110, or 272 ms, so the
  // same item still counts as selected twice.
  const uint32_t now = plat::TickCount();
  // Unsigned difference: the tick clock wraps.
  if (last.valid && last.item == item && now - last.time < predefined::kDoubleSelectMs) return IUP_CLOSE;
  // Each selection that does not close the dialog restarts the interval, whether the item is new
  // or merely too late.
  last = {true, now, item};
  return IUP_DEFAULT;
}

// The number is copied to the dialog because IupAlarm reads it there after the popup, without
// having to know which button was pressed.
int iupCbAlarmButton(Ihandle* button, std::span<const Ivalue>) {
  if (Ihandle* dialog = button ? IupGetDialog(button) : nullptr)
    IupStoreAttribute(dialog, "_BUTTON_NUMBER", IupGetAttribute(button, "_BUTTON_NUMBER"));
  return IUP_CLOSE;
}

int IupListDialog(int type, const char* title, int count, const char* const* items, int initial, int columns,
                  int lines, int* marks) {
  using namespace predefined;
  // This bound also limits how many marks are read and written: those past the 999th are left
  // untouched. A negative count makes an empty list.
  count = std::clamp(count, 0, kListDialogMaxItems);
  Ihandle* list = IupList(nullptr);
  IupSetAttribute(list, "ACTION", "iup_cb_lista");
  // Rows are attributes named "1" up to count. A null item is skipped without shifting the numbers
  // of those after it.
  for (int i = 0; items && i < count; ++i)
    if (items[i]) IupStoreAttribute(list, std::to_string(i + 1).c_str(), items[i]);
  IupSetAttribute(list, std::to_string(count + 1).c_str(), nullptr);
  Ihandle* ok = OkButton("IupListOkButton");
  Ihandle* cancel = CancelButton("IupListCancelButton", "iup_cb_cancela");
  Ihandle* column = Column(list, ButtonRow(ok, cancel));
  Ihandle* dialog = Dialog(column, title, "IupListOkButton", "IupListCancelButton", false);
  // Guards both the setup and the read-back, so null marks are neither read nor written.
  const bool withMarks = type == 2 && marks;
  if (type == 1) {
    if (initial < 1 || initial > count) initial = 1;
    // Preset so that OK without any new selection returns the starting row: an initial of 3 gives
    // 2.
    IupSetfAttribute(dialog, "_LIST_NUMBER", "%d", initial - 1);
    IupSetfAttribute(list, "VALUE", "%d", initial);
    IupSetFunction("iup_cb_lista", iupCbList);
  } else if (withMarks) {
    // A string of its own: one mark per item.
    std::string selection(static_cast<size_t>(count), '-');
    // Marks of {1, 0, 5} become "+-+"; any nonzero value counts as selected.
    for (int i = 0; i < count; ++i)
      if (marks[i] != 0) selection[static_cast<size_t>(i)] = '+';
    IupSetAttribute(list, "MULTIPLE", "YES");
    IupStoreAttribute(list, "VALUE", selection.c_str());
  }
  // A script hands these over unchecked: bounded so the size cannot overflow.
  const int fitColumns = std::clamp(columns, -kListDialogMaxChars, kListDialogMaxChars);
  // Five rows make 5 * 9 + 4 = 49 eighths, while a single row gets 16, two full character heights.
  // At the limit the count is 900004, well within an int.
  const int fitLines = std::clamp(lines, -kListDialogMaxChars, kListDialogMaxChars);
  IupSetfAttribute(list, "SIZE", "%dx%d", QuarterWidths(list, fitColumns * 5),
                   EighthHeights(list, fitLines == 1 ? 16 : fitLines * 9 + 4));
  const ElementRef listRef(list);
  const ElementRef box(dialog);
  // A dialog destroyed while it was up gives the same -1 as Cancel, and marks keep their starting
  // values.
  if (!PopUp(box)) return -1;
  // The list is checked on its own, since a callback may have destroyed it and left the dialog.
  // The marks are written back after Cancel as well, and positions past the end of VALUE become 0.
  if (withMarks && listRef) {
    const char* value = IupGetAttribute(list, "VALUE");
    const size_t length = value ? std::strlen(value) : 0;
    for (int i = 0; i < count; ++i) marks[i] = static_cast<size_t>(i) < length && value[i] == '+' ? 1 : 0;
  }
  int result = IupGetInt(dialog, "STATUS");
  // Cancel wins over the stored number. A double selection closes without touching STATUS in
  // iupCbList, so the item comes from "_LIST_NUMBER".
  if (result != -1 && type == 1) result = IupGetInt(dialog, "_LIST_NUMBER");
  Destroy(box);
  return result;
}

int IupAlarm(const char* title, const char* message, const char* button1, const char* button2,
             const char* button3) {
  using namespace predefined;
  // Returns before any element is created, so nothing has to be freed.
  if (!button1) return 0;
  Ihandle* text = IupVbox(nullptr);
  IupSetAttribute(text, "MARGIN", "0x0");
  IupSetAttribute(text, "GAP", "0");
  IupSetAttribute(text, "ALIGNMENT", "ACENTER");
  // Each line of the message becomes a label of its own, and the fills on both sides centre it.
  for (const std::string& line : iupDlgLines(message)) {
    Ihandle* label = IupLabel(nullptr);
    IupStoreAttribute(label, "TITLE", line.c_str());
    IupAppend(text, IupHbox(iupDlgFill(), label, iupDlgFill(), nullptr));
  }
  Ihandle* row = IupHbox(nullptr);
  const char* const titles[3] = {button1, button2, button3};
  std::vector<Ihandle*> buttons;
  std::string lastName;
  // k follows the argument's position, not the count of buttons shown: with button2 null and
  // button3 given, the buttons carry 1 and 3. lastName ends as the last one given, which Escape
  // then presses.
  for (int k = 1; k <= 3; ++k) {
    if (!titles[k - 1]) continue;
    const std::string number = std::to_string(k);
    const std::string action = "iup_cb_button" + number;
    lastName = "IupAlarmButton" + number;
    Ihandle* button = IupButton(nullptr, nullptr);
    IupStoreAttribute(button, "TITLE", titles[k - 1]);
    IupStoreAttribute(button, "ACTION", action.c_str());
    IupStoreAttribute(button, "_BUTTON_NUMBER", number.c_str());
    IupSetHandle(lastName.c_str(), button);
    IupSetFunction(action.c_str(), iupCbAlarmButton);
    // One fill before each button and one after the last share the spare width evenly.
    IupAppend(row, iupDlgFill());
    IupAppend(row, button);
    buttons.push_back(button);
  }
  IupAppend(row, iupDlgFill());
  Ihandle* column = IupVbox(iupDlgFill("1x"), text, iupDlgFill("1x"), row, nullptr);
  IupSetAttribute(column, "MARGIN", "10x10");
  IupSetAttribute(column, "GAP", "5");
  Ihandle* dialog = IupDialog(column);
  IupStoreAttribute(dialog, "TITLE", title ? title : "");
  for (const char* name : {"MINBOX", "MAXBOX", "RESIZE"}) IupSetAttribute(dialog, name, "NO");
  IupSetAttribute(dialog, "DEFAULTENTER", "IupAlarmButton1");
  IupStoreAttribute(dialog, "DEFAULTESC", lastName.c_str());
  FromGlobals(dialog);
  // Every button as wide as the widest.
  IupMap(dialog);
  int widest = 0;
  // SIZE reads as width by height and the integer read takes the leading width: widths of 40, 62
  // and 50 make each button "62x".
  for (Ihandle* button : buttons) widest = std::max(widest, IupGetInt(button, "SIZE"));
  for (Ihandle* button : buttons) IupSetfAttribute(button, "SIZE", "%dx", widest);
  // Drops the size held from the first mapping, so the dialog can be laid out again around the
  // widened buttons.
  IupSetAttribute(dialog, "RASTERSIZE", nullptr);
  const ElementRef box(dialog);
  if (!PopUp(box)) return 0;
  const int result = IupGetInt(dialog, "_BUTTON_NUMBER");
  Destroy(box);
  return result;
}

int iupDataEntry(int count, const int* maxLengths, const int* columns, const char* title, const char* const* labels,
                 char** values) {
  using namespace predefined;
  count = std::max(count, 0);
  // Allocated before any element is made, so the -2 return leaves nothing behind. The extra entry
  // keeps the array from being empty when count is 0.
  std::unique_ptr<ElementRef[]> fields(new (std::nothrow) ElementRef[static_cast<size_t>(count) + 1]());
  if (!fields) return -2;
  Ihandle* form = IupVbox(nullptr);
  for (int i = 0; i < count; ++i) {
    Ihandle* field = IupText("do_nothing");
    IupStoreAttribute(field, "VALUE", values ? values[i] : nullptr);
    // Null columns and negative widths both count as 0, which still leaves a field one character
    // wide: 0 * 4 + 4 quarters. Twenty columns make 84 quarters, or 21 characters.
    const int fieldColumns = std::clamp(columns ? columns[i] : 0, 0, kListDialogMaxChars);
    IupSetfAttribute(field, "SIZE", "%d", QuarterWidths(field, fieldColumns * 4 + 4));
    IupSetfAttribute(field, "NC", "%d", maxLengths ? maxLengths[i] : 0);
    Ihandle* label = IupLabel(nullptr);
    IupStoreAttribute(label, "TITLE", labels ? labels[i] : nullptr);
    Ihandle* line = IupHbox(label, iupDlgFill(), field, nullptr);
    IupSetAttribute(line, "MARGIN", "0x0");
    IupSetAttribute(line, "ALIGNMENT", "ACENTER");
    IupAppend(form, line);
    // Keeps a reference rather than the bare pointer, because a callback may destroy a single
    // field while the form is up.
    fields[static_cast<size_t>(i)] = ElementRef(field);
  }
  Ihandle* ok = OkButton("iupDataEntryOkButton");
  Ihandle* cancel = CancelButton("iupDataEntryCancelButton", "iup_cb_cancel");
  Ihandle* frame = IupCreate("frame", nullptr);
  IupAppend(frame, form);
  Ihandle* dialog = Dialog(Column(frame, ButtonRow(ok, cancel)), title, "iupDataEntryOkButton",
                           "iupDataEntryCancelButton", false);
  const ElementRef box(dialog);
  // A dialog destroyed while up returns here, before the copying, with values still as the caller
  // passed them.
  if (!PopUp(box)) return -1;
  // Runs for Cancel as for OK and must precede Destroy, which takes the fields with it. A field
  // that is gone yields an empty string, and the old pointers are overwritten without being freed.
  for (int i = 0; values && i < count; ++i) {
    Ihandle* field = fields[static_cast<size_t>(i)].Get();
    const char* text = field ? IupGetAttribute(field, "VALUE") : nullptr;
    values[i] = strdup(text ? text : "");
  }
  const int result = IupGetInt(dialog, "STATUS");
  Destroy(box);
  return result;
}

int IupGetText(const char* title, char* buffer, size_t size) {
  using namespace predefined;
  Ihandle* editor = IupMultiLine("do_nothing");
  IupSetAttribute(editor, "EXPAND", "YES");
  IupSetAttribute(editor, "SIZE", "200x80");
  IupStoreAttribute(editor, "VALUE", buffer);
  IupSetAttribute(editor, "FONT", "COURIER_NORMAL_12");
  Ihandle* ok = OkButton("IupGetTextOkButton");
  Ihandle* cancel = CancelButton("IupGetTextCancelButton", "iup_cb_cancela");
  Ihandle* dialog = Dialog(Column(editor, ButtonRow(ok, cancel)), title, "IupGetTextOkButton",
                           "IupGetTextCancelButton", true);
  const ElementRef editorRef(editor);
  const ElementRef box(dialog);
  if (!PopUp(box)) return -1;
  const int result = IupGetInt(dialog, "STATUS");
  // Only OK writes to the buffer, and a size of 0 has no room even for the terminator, so size - 1
  // below cannot wrap.
  if (result == 1 && buffer && size > 0) {
    Ihandle* still = editorRef.Get();
    const char* text = still ? IupGetAttribute(still, "VALUE") : nullptr;
    // With a size of 8, "abcdefghij" is cut to "abcdefg" and the zero goes into the eighth byte.
    // An editor that no longer exists leaves an empty string.
    const size_t length = text ? std::min(std::strlen(text), size - 1) : 0;
    if (length) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  Destroy(box);
  return result;
}
