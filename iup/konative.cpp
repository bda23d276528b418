#include "iup/konative.h"

#include "gk/widgets/gkscrollbar.h"

namespace {
KoNative g_defaultNative;
KoNative* g_native = &g_defaultNative;
}  // namespace



KoMappingContext g_koMapping = {nullptr, nullptr};

KoNative* koInstallNative(KoNative* table) {
  KoNative* before = g_native == &g_defaultNative ? nullptr : g_native;
  g_native = table ? table : &g_defaultNative;
  return before;
}

KoNative& koNative() { return *g_native; }
