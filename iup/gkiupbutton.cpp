#include "iup/gkiupbutton.h"

#include "gk/widgets/windowdisposal.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"

GKiupButton::GKiupButton(const char* caption, CmdTarget* buttonOwner, GKWnd* parentWindow, const char* image)
    : GKButton(caption, buttonOwner, parentWindow, image) {}

// K_ANY answering IUP_IGNORE leaves the key unhandled, IUP_CONTINUE (or no
// K_ANY) lets the button have it; any other answer is the key's answer.
int GKiupButton::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  // The callback may destroy this button: it stays allocated until then.
  const WindowDispatchScope scope;
  Ihandle* e = koElementOfTarget(this);
  if (pressed && e) {
    if (Icallback cb = koGetCallback(e, "K_ANY")) {
      const Ivalue args[1] = {Ivalue::Int(key)};
      const int result = cb(e, std::span<const Ivalue>(args, 1));
      if (result == IUP_IGNORE) return 0;
      if (result != IUP_CONTINUE) return result;
      // A button whose element went takes the key no further.
      if (koElementOfTarget(this) != e) return 0;
    }
  }
  return GKButton::HandleKey(key, pressed, mods);
}
