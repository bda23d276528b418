#pragma once
// A driver effect for the effect classes' tests: it knows the parameter
// names it is given (handle = position in the list) and records every set.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gk/gkmatrix.h"
#include "include/gkglbuffers.h"

namespace supervisortest {

// A driver effect that knows the given parameter names (handle = position)
// and records every set.
class FakeEffect : public GKGLEffect {
 public:
  struct Set {
    std::string slot;
    std::string name;
    int32_t element;
    std::vector<float> values;
  };

  explicit FakeEffect(std::vector<std::string> names) : m_names(std::move(names)) {}

  // The bytes as floats.
  int32_t SetValue(const GKGLEffectHandle* h, const void* data, uint32_t size, GKGL*, int32_t e) override {
    return Record("SetValue", h, static_cast<const float*>(data), static_cast<int>(size / 4), e);
  }
  int32_t SetValueArray(const GKGLEffectHandle* h, const void*, uint32_t, GKGL*, int32_t e) override {
    return Record("SetValueArray", h, nullptr, 0, e);
  }
  int32_t SetFloat4(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) override {
    return Record("SetFloat4", h, v, 4, e);
  }
  int32_t SetFloat3(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) override {
    return Record("SetFloat3", h, v, 4, e);  // the fourth value is what the caller passes beside
  }
  int32_t SetFloat2(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) override {
    return Record("SetFloat2", h, v, 2, e);
  }
  int32_t SetFloat(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) override {
    return Record("SetFloat", h, v, 1, e);
  }
  int32_t SetMatrix(const GKGLEffectHandle* h, const Matrix4* v, GKGL*, int32_t e) override {
    return Record("SetMatrix", h, v ? &v->m[0][0] : nullptr, 16, e);
  }
  // The stage as the element; the texture kept beside.
  int32_t SetTexture(const GKGLEffectHandle* h, GKGLTexture* texture, int32_t stage, GKGL*) override {
    textures[Name(h)] = texture;
    return Record("SetTexture", h, nullptr, 0, stage);
  }
  int32_t SelectPass(const GKGLEffectHandle* h, GKGLCB*, GKGL*) override {
    return Record("SelectPass", h, nullptr, 0, 0);
  }
  int32_t GetParameterByName(const char* name, GKGLEffectHandle* out) override {
    lookups.push_back(name);
    *out = GKGLEffectHandle{};
    for (size_t i = 0; i < m_names.size(); ++i)
      if (m_names[i] == name) out->index = static_cast<int32_t>(i);
    return out->index >= 0;
  }
  void Reserved11(GKGLEffectHandle* out) override {
    ++releases;
    *out = GKGLEffectHandle{};
  }
  bool IsValidHandle(const GKGLEffectHandle* h, GKGL*) override { return h && h->index >= 0; }

  // The values of the last set of the parameter; fails when it was not set.
  std::vector<float> Last(const std::string& name) const {
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
      if (it->name == name) return it->values;
    ADD_FAILURE() << name << " was not set";
    return {};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Set& s : sets) names.push_back(s.name + "@" + std::to_string(s.element));
    return names;
  }

  // The set of the parameter, or null.
  const Set* Find(const std::string& name) const {
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }

  std::vector<Set> sets;
  std::map<std::string, GKGLTexture*> textures;
  std::vector<std::string> lookups;
  int releases = 0;

 private:
  std::string Name(const GKGLEffectHandle* h) const {
    return h && h->index >= 0 && static_cast<size_t>(h->index) < m_names.size() ? m_names[static_cast<size_t>(h->index)]
                                                                                : "?";
  }
  int32_t Record(const char* slot, const GKGLEffectHandle* h, const float* v, int n, int32_t element) {
    const std::string name = Name(h);
    sets.push_back({slot, name, element, v ? std::vector<float>(v, v + n) : std::vector<float>{}});
    return 1;
  }

  std::vector<std::string> m_names;
};

}  // namespace supervisortest
