#include "gk/sound/sounddefinition.h"

#include "gk/sound/soundsource.h"

SoundDefinition::SoundDefinition(const char* name, const char* file) : m_name(name ? name : "") {
  if (file) m_file.emplace(file);
}

SoundDefinition::~SoundDefinition() { delete m_source; }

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
