#pragma once
// The attributes whose value is the handle name of another element, which
// the toolkit looks up when it reads them. Every such reading goes through
// koNamedElement, which holds the attribute to this table, so the table is
// the whole list: the random search and its tests read it to name live
// elements by every attribute that can.
#include <span>

struct Ihandle;

struct KoNamingAttribute {
  // The attribute's name; "L:C" stands for a matrix cell's "line:column".
  const char* name;
};

std::span<const KoNamingAttribute> koNamingAttributes();

// The element the value of the attribute (one of the table's) names, or
// null. An attribute missing from the table is reported once per call.
Ihandle* koNamedElement(const char* attribute, const char* name);
