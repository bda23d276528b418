// iup.RetrievePassword: the one way to the real text of a protected edit,
// whose widget answers "..." to every other reader.
#include "iup/gkiupedit.h"
#include "iup/itypes.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluafunctions.h"
#include "platform/secret.h"

int iupluaRetrievePassword(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  if (element->type != TEXT_) return 0;
  auto* edit = dynamic_cast<GKiupEdit*>(element->native);
  if (!edit) return 0;
  lua_pushstring(L, edit->Text() ? edit->Text() : "");
  // The copy into the script's string went through registers and the stack.
  plat::WipeSpentCopies();
  return 1;
}
