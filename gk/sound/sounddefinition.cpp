/*
 * Ties a definition to the sources bound to it: they join and leave under one mutex, and the
 * destructor tells those left to forget it.
 */
#include "gk/sound/sounddefinition.h"

#include <algorithm>

#include "gk/sound/soundsource.h"

SoundDefinition::SoundDefinition(const char* name, const char* file) : m_name(name ? name : "") {
  if (file) m_file.emplace(file);
}

SoundDefinition::~SoundDefinition() {
  // Goes before the lock, because a source calling RemoveUser as it dies needs this non-recursive
  // mutex. ForgetDefinition must not call RemoveUser either.
  delete m_source;
  std::lock_guard<std::mutex> hold(m_usersLock);
  for (SoundDefinitionUser* user : m_users) user->ForgetDefinition();
}

void SoundDefinition::AddUser(SoundDefinitionUser* user) {
  if (!user) return;
  std::lock_guard<std::mutex> hold(m_usersLock);
  m_users.push_back(user);
}

void SoundDefinition::RemoveUser(SoundDefinitionUser* user) {
  std::lock_guard<std::mutex> hold(m_usersLock);
  std::erase(m_users, user);
}

void SoundDefinition::SetFile(const char* file) {
  if (file)
    m_file.emplace(file);
  else
    m_file.reset();
}

void SoundDefinition::SetFlag(uint32_t flag, bool on) {
  if (on)
    m_flags.fetch_or(flag, std::memory_order_relaxed);
  else
    m_flags.fetch_and(~flag, std::memory_order_relaxed);
}
