#pragma once
// The definition loaders: one per kind of definition table the scripts hand
// over ("object", "item", "addon"), kept on one global list in the order of
// registration.
#include <cstdint>

class ParameterMap;

// The three names that come with a definition table. For an object class:
// its name, the class family and the generic type; other kinds read the
// second and third names as their own.
struct DefDescription {
  const char* name = nullptr;
  const char* className = nullptr;
  const char* genericTypeName = nullptr;
};

class ParameterTableLoader {
 public:
  virtual ~ParameterTableLoader() = default;
  // Forgets every definition of this loader's kind.
  virtual void Clear() = 0;
  virtual const char* GetKind() = 0;
  // Makes or replaces a definition; the loader may take the parameters'
  // entries. Returns its id.
  virtual uint16_t Define(const DefDescription& description, ParameterMap& parameters) = 0;
};

// Appends the loader (the list owns it from then on); null and a loader
// already listed are ignored.
void RegisterParameterTableLoader(ParameterTableLoader* loader);
// Deletes every listed loader in list order and forgets the list.
void DestroyParameterTableLoaders();
// The first listed loader whose kind is exactly kind, or null.
ParameterTableLoader* FindParameterTableLoader(const char* kind);
