#include "iup/konative.h"

#include "gk/widgets/gkscrollbar.h"

namespace {
KoNative g_defaultNative;
KoNative* g_native = &g_defaultNative;
}  // namespace

KoMappingContext g_koMapping = {nullptr, nullptr};

KoMappingScope::KoMappingScope()
    : m_saved(g_koMapping),
      m_dialog(g_koMapping.dialog),
      m_dialogWindow(m_dialog ? m_dialog.Get()->native : nullptr),
      m_tracked(static_cast<bool>(m_dialog)) {}

KoMappingScope::~KoMappingScope() {
  // The window is the dialog's (or, for a control's parts, the control's)
  // widget: when the dialog went, or its widget was replaced, the window
  // may be freed. A context without a dialog (or without the live table,
  // which tells no element) comes back as it was.
  const Ihandle* dialog = m_dialog.Get();
  if (m_tracked && (!dialog || dialog->native != m_dialogWindow))
    g_koMapping = {nullptr, nullptr};
  else
    g_koMapping = m_saved;
}

KoNative* koInstallNative(KoNative* table) {
  KoNative* before = g_native == &g_defaultNative ? nullptr : g_native;
  g_native = table ? table : &g_defaultNative;
  return before;
}

KoNative& koNative() { return *g_native; }
