#include "iup/konative.h"

#include "gk/widgets/gkscrollbar.h"

namespace {
KoNative g_defaultNative;
KoNative* g_native = &g_defaultNative;
}  // namespace

void KoNative::SetDefaultFontSize(float size) { g_default_scrollbar_width = size; }

KoMappingContext g_koMapping = {nullptr, nullptr};

KoNative* koInstallNative(KoNative* table) {
  KoNative* before = g_native == &g_defaultNative ? nullptr : g_native;
  g_native = table ? table : &g_defaultNative;
  return before;
}

KoNative& koNative() { return *g_native; }
