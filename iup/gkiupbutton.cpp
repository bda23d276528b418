#include "iup/gkiupbutton.h"

#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"

GKiupButton::GKiupButton(const char* caption, CmdTarget* buttonOwner, GKWnd* parentWindow, const char* image)
    : GKButton(caption, buttonOwner, parentWindow, image) {}

// A K_ANY that ignores or closes takes the key; any other answer leaves it
// to the button.
int GKiupButton::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  Ihandle* e = koFindElement(koWidgetKey(this));
  if (pressed && e) {
    if (Icallback cb = koGetCallback(e, "K_ANY")) {
      const Ivalue args[1] = {Ivalue::Int(key)};
      const int result = cb(e, std::span<const Ivalue>(args, 1));
      if (result == IUP_IGNORE || result == IUP_CLOSE) return 1;
    }
  }
  return GKButton::HandleKey(key, pressed, mods);
}
