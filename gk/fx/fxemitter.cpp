#include "gk/fx/fxemitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxvalues.h"
#include "gk/gamelog.h"
#include "gk/random.h"

namespace {

struct BuildCount {
  int scopes = 0;
  size_t limit = kFXMaxBuiltEmitters;
  size_t emitters = 0;
  bool told = false;
};
thread_local BuildCount t_build;

}  // namespace

FXBuildScope::FXBuildScope() {
  if (t_build.scopes++ > 0) return;
  t_build.limit = kFXMaxBuiltEmitters;
  t_build.emitters = 0;
  t_build.told = false;
}

FXBuildScope::FXBuildScope(FXBuildShare& share, size_t most)
    : m_share(&share), m_outerLimit(t_build.limit), m_outerEmitters(t_build.emitters), m_outerTold(t_build.told) {
  ++t_build.scopes;
  t_build.limit = share.m_emitters < share.m_limit && most < share.m_limit - share.m_emitters
                      ? share.m_emitters + most
                      : share.m_limit;
  t_build.emitters = share.m_emitters;
  t_build.told = share.m_told;
}

FXBuildScope::~FXBuildScope() {
  --t_build.scopes;
  if (!m_share) return;
  m_share->m_emitters = t_build.emitters;
  m_share->m_told = t_build.told;
  // Outside any build the count stays readable, as an ordinary build's does.
  if (t_build.scopes == 0) return;
  t_build.limit = m_outerLimit;
  t_build.emitters = m_outerEmitters;
  t_build.told = m_outerTold;
}

bool FXTakeEmitter(const char* name) {
  if (t_build.emitters >= t_build.limit) {
    if (!t_build.told) {
      LogPrintf(g_game_log, "Notice: effect '%s' would make more than %zu emitters at once; the rest are not made.\n",
                LogName(name).c_str(), t_build.limit);
    }
    t_build.told = true;
    return false;
  }
  ++t_build.emitters;
  return true;
}

bool FXBuildSpent() { return t_build.emitters >= t_build.limit; }

size_t FXLastBuildEmitters() { return t_build.emitters; }

FXEmitter::FXEmitter(const FXDefinition& definition)
    : m_useParentVelocity(FXReadInt(definition.Get("UseParentVelocity")) != 0) {}

std::vector<FXParticleGroup*> FXReadParticleGroups(const FXDefinition& definition) {
  std::vector<FXParticleGroup*> groups;
  const char* value = definition.Get("PGroup");
  if (!value || !g_fxinfo || !g_fxfactory) return groups;
  // The list is at most 255 characters; only the blank separates names.
  const std::string text(value, strnlen(value, 255));
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    const FXDefinition* found = g_fxinfo->FindDefinition(name.c_str());
    if (!found) continue;
    FXParticleGroup* group = g_fxfactory->FindParticleGroup(name.c_str());
    if (!group) group = g_fxfactory->CreateParticleGroup(found, name.c_str());
    if (group) groups.push_back(group);
  }
  return groups;
}

double FXRandom() {
  // In float the largest draws would round up to 1.
  return static_cast<double>(RandomU32()) * (1.0 / 4294967296.0);
}

FXEmissionSchedule::Result FXEmissionSchedule::Run(float lo, float hi, float dt, Due& due, int32_t limit) {
  limit = std::min(limit, kFXMaxParticlesPerUpdate);
  due = Due{};
  if (remainingDelay > 0) {
    remainingDelay -= dt;
    return kWaiting;
  }
  if (remainingDuration == 0) {
    // One burst, all at the start of the frame.
    if (lo >= 1) due.count = lo >= static_cast<float>(limit) ? std::max(limit, 0) : static_cast<int32_t>(lo);
    remainingDuration = -2;
    return kEmit;
  }
  if (remainingDuration != -1) {
    if (remainingDuration < 0) return kFinished;
    remainingDuration -= dt;
    if (remainingDuration <= 0) remainingDuration = -2;  // the last emitting frame
  }
  // Rates are particles per second. A second rate of 0 or less (or none
  // at all) is the first one, and a negative first rate the second; a first
  // rate of exactly 0 draws each interval below 1 / hi. With neither rate
  // above 0 nothing is due, though the duration above still runs out.
  if (!(hi > 0)) hi = lo;
  if (!(lo >= 0)) lo = hi;
  if (!(hi > 0)) return kEmit;
  accumulator -= dt;
  if (limit <= 0) {
    accumulator = std::fmax(accumulator, 0.0f);
    return kEmit;
  }
  while (accumulator < 0 && due.count < limit) {
    float fraction = dt > 0 ? -accumulator / dt : 0.0f;
    fraction = std::fmin(std::fmax(fraction, 0.0f), 1.0f);
    if (due.count == 0) due.first = fraction;
    due.last = fraction;
    ++due.count;
    float interval;
    if (lo == 0)
      interval = static_cast<float>(FXRandom() / hi);
    else if (lo == hi)
      interval = 1 / lo;
    else
      interval = static_cast<float>(1.0f / lo + FXRandom() * (1.0f / hi - 1.0f / lo));
    accumulator += interval;
  }
  return kEmit;
}
