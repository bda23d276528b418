/*
 * Keeps the loaders on one heap-allocated list that owns them: registering appends, lookup walks
 * it comparing kind strings, and destroying deletes the loaders and then the list. A registration
 * after that starts a new list.
 */
#include "objectengine/parametertableloader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Made by the first registration, gone after DestroyParameterTableLoaders.
std::vector<ParameterTableLoader*>* g_parameter_table_loaders = nullptr;
}  // namespace

void RegisterParameterTableLoader(ParameterTableLoader* loader) {
  if (!g_parameter_table_loaders) g_parameter_table_loaders = new std::vector<ParameterTableLoader*>;
  if (!loader) return;
  auto& list = *g_parameter_table_loaders;
  if (std::find(list.begin(), list.end(), loader) != list.end()) return;
  list.push_back(loader);
}

void DestroyParameterTableLoaders() {
  std::vector<ParameterTableLoader*>* list = g_parameter_table_loaders;
  if (!list) return;
  // Cleared before the deletes, so a lookup made from a loader's destructor finds no list instead
  // of one holding deleted loaders.
  g_parameter_table_loaders = nullptr;
  for (ParameterTableLoader* loader : *list) delete loader;
  delete list;
}

ParameterTableLoader* FindParameterTableLoader(const char* kind) {
  if (!kind || !g_parameter_table_loaders) return nullptr;
  for (ParameterTableLoader* loader : *g_parameter_table_loaders) {
    const char* own = loader->GetKind();
    if (own && std::strcmp(own, kind) == 0) return loader;
  }
  return nullptr;
}
