// Attribute lists as scripts and layout texts hand them to IupSetAttributes,
// applied to an element whose native layer records every forwarded pair;
// then the element's own attributes read back in every form. Each forwarded
// name must be a non-empty token of at most 255 characters, and the value
// stored under a name must be the last one forwarded for it.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "iup/iattrib.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/konative.h"

namespace {

class RecordingNative : public KoNative {
 public:
  std::vector<std::pair<std::string, std::optional<std::string>>> pairs;
  void SetAttribute(Ihandle*, const char* name, const char* value) override {
    pairs.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
};

RecordingNative g_native;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  kesfuzz::Fault("iupattributes: %s: '%s'", what, name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  koCreateMaps();
  koInstallNative(&g_native);
  IupOpen();
  return 0;
}

// Input: the list text (cut at its first zero byte).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Ihandle* e = IupCanvas(nullptr);
  g_native.pairs.clear();
  IupSetAttributes(e, text.c_str());

  std::map<std::string, std::string> last;
  for (const auto& [name, value] : g_native.pairs) {
    if (name.empty() || name.size() > 255) Fail("forwarded name of a wrong size", name);
    if (value && value->size() > 255) Fail("forwarded value longer than a token", name);
    if (value) last[name] = *value;
  }
  for (const auto& [name, value] : last) {
    const char* stored = static_cast<const char*>(iupTableGet(e->env, name.c_str()));
    if (!stored || value != stored) Fail("stored value is not the last one forwarded", name);
  }
  for (const auto& [name, value] : g_native.pairs) {
    IupGetInt(e, name.c_str());
    iupGetBoolean(e, name.c_str());
  }
  IupGetAttributes(e);
  IupDestroy(e);
  return 0;
}
