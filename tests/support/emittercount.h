#pragma once
// Every emitter a placed effect holds, counted by walking what was built:
// its own emitters, its event emitters' events' and its multi emitters'
// inner parts', all the way down. For the tests and the fuzz targets that
// hold an effect to what one build makes.
#include <cstddef>
#include <memory>

#include "gk/fx/fxcompoundemitters.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"

namespace kestest {

inline size_t CountEmitters(const FXEmitter* e);

inline size_t CountEmitters(const FXEvent& event) {
  size_t n = 0;
  for (const std::unique_ptr<FXEmitter>& e : event.m_emitters) n += CountEmitters(e.get());
  return n;
}

inline size_t CountEmitters(const FXEmitter* e) {
  if (!e) return 0;
  size_t n = 1;
  if (const auto* event = dynamic_cast<const FXEventEmitter*>(e); event && event->Event())
    n += CountEmitters(*event->Event());
  if (const auto* multi = dynamic_cast<const FXMultiEmitter*>(e)) n += CountEmitters(multi->Inner());
  return n;
}

}  // namespace kestest
