/*
 * Makes fills through creation by type name and cuts text into lines; the two functions share no
 * state.
 */
#include "iup/idlgparts.h"

#include "iup/iup.h"

Ihandle* iupDlgFill(const char* size) {
  Ihandle* fill = IupCreate("fill", nullptr);
  if (fill && size) IupSetAttribute(fill, "SIZE", size);
  return fill;
}

std::vector<std::string> iupDlgLines(const char* text) {
  std::vector<std::string> lines;
  const std::string copy = text ? text : "";
  size_t begin = 0;
  for (size_t end = copy.find('\n'); end != std::string::npos; end = copy.find('\n', begin)) {
    lines.push_back(copy.substr(begin, end - begin));
    begin = end + 1;
  }
  // So "a\n\nb\n" gives "a", "" and "b", with no empty fourth line.
  if (begin < copy.size()) lines.push_back(copy.substr(begin));
  return lines;
}
