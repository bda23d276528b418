/*
 * Passes on the name CompiledLocale gives for the German locale.
 */
#include "tests/support/commalocale.h"

namespace kestest {

const std::string& CommaLocaleName() { return CompiledLocale("de_DE"); }

}  // namespace kestest
