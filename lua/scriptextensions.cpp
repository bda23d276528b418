/*
 * Holds one copied set of extensions; the hudRows array it points to stays the caller's and must
 * outlive it.
 */
#include "lua/scriptextensions.h"

#include <optional>

namespace {

std::optional<ScriptExtensions> s_extensions;

}  // namespace

void SetScriptExtensions(const ScriptExtensions* extensions) {
  if (extensions) {
    s_extensions = *extensions;
  } else {
    s_extensions.reset();
  }
}

const ScriptExtensions* InstalledScriptExtensions() { return s_extensions ? &*s_extensions : nullptr; }
