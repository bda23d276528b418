#pragma once
// Steps of the toolkit controls' fuzz targets that read or write one
// attribute of an element the input picked.
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "iup/iup.h"

namespace kesfuzz {

// Reads the attribute and touches its whole text, unless its name is one of
// records (attributes whose value is a pointer to a record, not text).
inline void ReadAttributeStep(Ihandle* e, const std::string& name,
                              std::initializer_list<std::string_view> records = {}) {
  if (!e) return;
  const char* value = IupGetAttribute(e, name.c_str());
  if (!value) return;
  for (std::string_view record : records)
    if (name == record) return;
  (void)std::strlen(value);
}

// "NAME=value" stores the value; a bare "NAME" removes the attribute.
inline void WriteAttributeStep(Ihandle* e, std::string_view rest) {
  if (!e) return;
  const size_t equals = rest.find('=');
  const std::string name(rest.substr(0, equals));
  if (equals == std::string_view::npos) {
    IupSetAttribute(e, name.c_str(), nullptr);
  } else {
    const std::string value(rest.substr(equals + 1));
    IupStoreAttribute(e, name.c_str(), value.c_str());
  }
}

}  // namespace kesfuzz
