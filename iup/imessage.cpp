// The message box.
#include "iup/imessage.h"

#include <string>

#include "iup/elementref.h"
#include "iup/idlgparts.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/koshow.h"

namespace {

// One label per line.
Ihandle* MessageLines(const char* text) {
  // The box starts empty because the number of labels depends on the text; without lines it stays
  // childless.
  Ihandle* box = IupVbox(nullptr);
  for (const std::string& line : iupDlgLines(text)) {
    Ihandle* label = IupLabel(nullptr);
    // Stored as a copy, since the line's string is gone once this function returns.
    IupStoreAttribute(label, "TITLE", line.c_str());
    IupAppend(box, label);
  }
  return box;
}

}  // namespace

int iupMessageOk(Ihandle* button, std::span<const Ivalue>) {
  // Without a button or a dialog above it only the status is skipped; the close result is returned
  // regardless.
  if (Ihandle* dialog = button ? IupGetDialog(button) : nullptr) IupSetAttribute(dialog, "STATUS", "1");
  return IUP_CLOSE;
}

void IupMessage(const char* title, const char* text) {
  auto Fill = [](const char* size = nullptr) { return iupDlgFill(size); };
  Ihandle* lines = MessageLines(text);
  Ihandle* button = IupButton(nullptr, nullptr);
  IupStoreAttribute(button, "TITLE", "Ok");
  IupStoreAttribute(button, "ACTION", "iup_cb_ok");
  IupSetFunction("iup_cb_ok", iupMessageOk);
  // DEFAULTENTER and DEFAULTESC below refer to the button by this name, so both keys lead to "Ok".
  IupSetHandle("IupMessageOkButton", button);
  // Sizeless fills share the free space and so centre the lines and the button, while the "10"
  // fills keep a gap.
  Ihandle* column = IupVbox(Fill(), Fill("10"), IupHbox(Fill(), lines, Fill(), nullptr), Fill(), Fill("10"),
                            IupHbox(Fill(), button, Fill(), nullptr), Fill(), Fill("10"), nullptr);
  Ihandle* dialog = IupDialog(IupHbox(Fill(), Fill("10"), column, Fill(), Fill("10"), nullptr));
  IupSetAttribute(dialog, "TITLE", title ? title : "");
  for (const char* name : {"MINBOX", "MAXBOX", "MENUBOX", "RESIZE"}) IupSetAttribute(dialog, name, "NO");
  IupSetAttribute(dialog, "DEFAULTENTER", "IupMessageOkButton");
  IupSetAttribute(dialog, "DEFAULTESC", "IupMessageOkButton");
  if (const char* parent = IupGetGlobal("PARENTDIALOG")) IupSetAttribute(dialog, "PARENTDIALOG", parent);
  // Taken before the popup, while the dialog still exists.
  const ElementRef box(dialog);
  koPopup(dialog, -1, -1);
  // A callback may have destroyed it already (and an element made since may
  // sit at its address).
  if (Ihandle* still = box.Get()) IupDestroy(still);
}
