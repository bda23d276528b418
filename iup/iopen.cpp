// The toolkit's start and its core half of the close.
#include "iup/icpi.h"
#include "iup/idlglist.h"
#include "iup/iregistries.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/konative.h"

IupRegistries g_iupRegistries = {};

namespace {

constexpr char kVersion[] = "2.4.0";
constexpr char kCopyright[] = "Copyright (C) the Kessaran Online developers";
constexpr char kDriver[] = "Kessaran";
constexpr float kDefaultFontSize = 16.0f;

void Create(Itable*& table, int32_t keyKind) {
  if (!table) table = iupTableCreate(keyKind, 1);
}

void Free(Itable*& table) {
  iupTableDestroy(table);
  table = nullptr;
}

}  // namespace

// Registries left over from an open without close are kept rather than
// replaced, so nothing registered in them is lost or leaked.
int IupOpen() {
  IupRegistries& r = g_iupRegistries;
  Create(r.names, IUPTABLE_STRINGINDEXED);
  Create(r.elements, IUPTABLE_POINTERINDEXED);
  Create(r.functions, IUPTABLE_STRINGINDEXED);
  Create(r.ledClasses, IUPTABLE_STRINGINDEXED);
  Create(r.classes, IUPTABLE_STRINGINDEXED);
  Create(r.globals, IUPTABLE_STRINGINDEXED);
  iupDefaultLanguage();
  IupSetGlobal("VERSION", kVersion);
  IupSetGlobal("COPYRIGHT", kCopyright);
  IupSetGlobal("DRIVER", kDriver);
  koSetDefaultFontSize(kDefaultFontSize);
  return 0;
}

// The cursor is past each dialog before it is destroyed, so the destruction
// may take its node out of the list.
void IupClose() {
  for (Ihandle* dialog = iupDlgListFirst(); dialog; dialog = iupDlgListNext()) IupDestroy(dialog);
  IupRegistries& r = g_iupRegistries;
  Free(r.globals);
  Free(r.names);
  Free(r.elements);
  Free(r.ledClasses);
  iupCpiFreeClasses();
  Free(r.functions);
}
