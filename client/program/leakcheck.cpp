// Leak-check settings of the program's sanitizer build.
#include "include/sanitizerbuild.h"

#if defined(KES_ADDRESS_SANITIZER)
// This toolchain's leak checker takes a dynamically allocated TLS block whose
// heap address lies 16 bytes into a page for an old-style glibc block, reads
// a size from the allocator's header and crashes scanning it at exit. Once
// the program draws its frames such a block turns up, so thread-local
// storage is not scanned as roots (which can only add reports, never hide a
// leak); the loader's global-scope list, reachable only through it, is then
// a report to drop. So is the dependency list the loader makes for what is
// opened while an ALSA output starts, reachable only through the loader's
// own lists too. And so is the list of locale folders the C library makes
// from LOCPATH when a script's os.setlocale loads a locale from there: the
// C library keeps it with the locale it loaded.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:add_to_global_resize\nleak:_dl_map_object_deps\nleak:argz_add_sep\n";
}
#endif
