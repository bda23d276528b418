#pragma once
// The registries IupOpen creates and IupClose frees; each pointer is null
// outside that time.
struct Itable;

struct IupRegistries {
  Itable* names;       // name -> element (the pointer)
  Itable* elements;    // element -> a copy of its name (pointer keys)
  Itable* functions;   // callback name -> Icallback
  Itable* ledClasses;  // lower-cased class name -> Iclass (the text format's)
  Itable* classes;     // class name -> Iclass
  Itable* globals;     // global attribute name -> value
};

extern IupRegistries g_iupRegistries;

// IupOpen's part of the language: "ENGLISH" unless a non-empty one was set.
void iupDefaultLanguage();
