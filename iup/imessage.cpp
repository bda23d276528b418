// The message box.
#include "iup/imessage.h"

#include <string>

#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/koshow.h"

namespace {
namespace message {

Ihandle* Fill(const char* size = nullptr) {
  Ihandle* fill = IupCreate("fill", nullptr);
  if (fill && size) IupSetAttribute(fill, "SIZE", size);
  return fill;
}

// One label per line; the piece after the last newline only when it holds
// something.
Ihandle* Lines(const std::string& text) {
  Ihandle* box = IupVbox(nullptr);
  size_t begin = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
    const std::string line = text.substr(begin, end - begin);
    Ihandle* label = IupLabel(nullptr);
    IupStoreAttribute(label, "TITLE", line.c_str());
    IupAppend(box, label);
    begin = end + 1;
  }
  if (begin < text.size()) {
    Ihandle* label = IupLabel(nullptr);
    IupStoreAttribute(label, "TITLE", text.c_str() + begin);
    IupAppend(box, label);
  }
  return box;
}

}  // namespace message
}  // namespace

int iupMessageOk(Ihandle* button, std::span<const Ivalue>) {
  if (Ihandle* dialog = button ? IupGetDialog(button) : nullptr) IupSetAttribute(dialog, "STATUS", "1");
  return IUP_CLOSE;
}

void IupMessage(const char* title, const char* text) {
  using message::Fill;
  const std::string copy = text ? text : "";
  Ihandle* lines = message::Lines(copy);
  Ihandle* button = IupButton(nullptr, nullptr);
  IupStoreAttribute(button, "TITLE", "Ok");
  IupStoreAttribute(button, "ACTION", "iup_cb_ok");
  IupSetFunction("iup_cb_ok", iupMessageOk);
  IupSetHandle("IupMessageOkButton", button);
  Ihandle* column = IupVbox(Fill(), Fill("10"), IupHbox(Fill(), lines, Fill(), nullptr), Fill(), Fill("10"),
                            IupHbox(Fill(), button, Fill(), nullptr), Fill(), Fill("10"), nullptr);
  Ihandle* dialog = IupDialog(IupHbox(Fill(), Fill("10"), column, Fill(), Fill("10"), nullptr));
  IupSetAttribute(dialog, "TITLE", title ? title : "");
  for (const char* name : {"MINBOX", "MAXBOX", "MENUBOX", "RESIZE"}) IupSetAttribute(dialog, name, "NO");
  IupSetAttribute(dialog, "DEFAULTENTER", "IupMessageOkButton");
  IupSetAttribute(dialog, "DEFAULTESC", "IupMessageOkButton");
  if (const char* parent = IupGetGlobal("PARENTDIALOG")) IupSetAttribute(dialog, "PARENTDIALOG", parent);
  koPopup(dialog, -1, -1);
  // A callback may have destroyed it already.
  if (koIsLiveHandle(dialog)) IupDestroy(dialog);
}
