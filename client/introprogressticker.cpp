// Stand-in for the start-up progress screens (see introprogressticker.h).
#include "client/introprogressticker.h"

#include <string>

#include "gk/standins.h"

int IntroProgressTicker::Tick(const char* file, int line) {
  ++m_count;
  const std::string name = std::string("Tick ") + (file ? file : "") + " " + std::to_string(line);
  NoteStandInCall(name.c_str());
  return 1;
}
