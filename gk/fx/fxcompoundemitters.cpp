#include "gk/fx/fxcompoundemitters.h"

#include <cmath>

#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxvalues.h"
#include "gk/fx/gktrailline.h"

namespace {

// The most points a trail line is made with, whatever rate and time the
// definition gives.
constexpr float kMaxTrailPoints = 4096;

}  // namespace

// ---- Multi and event emitters.

FXDelayedEmitter::FXDelayedEmitter(const FXDefinition& definition)
    : FXEmitter(definition),
      m_scaleFactor(FXFloatOr(definition, "Scale", 1.0f)),
      m_delay(FXFloatOr(definition, "Delay", 0)) {
  if (const char* name = definition.Get("EventName")) m_eventName = name;
}

FXDelayedEmitter::FXDelayedEmitter(const FXDelayedEmitter& other)
    : FXEmitter(other), m_eventName(other.m_eventName), m_scaleFactor(other.m_scaleFactor), m_delay(other.m_delay) {}

bool FXDelayedEmitter::Waiting(float dt) {
  m_elapsed += dt;
  return m_delay > m_elapsed;
}

FXMultiEmitter::FXMultiEmitter(const FXDefinition& definition) : FXDelayedEmitter(definition) {}

void FXMultiEmitter::SetScale(float scale) {
  m_scale = scale * m_scaleFactor;
  m_inner.reset();
  if (!m_eventName || !g_fxinfo || !g_fxfactory || m_nesting >= kFXMaxNesting) return;
  const FXBuildScope build;
  const FXDefinition* definition = g_fxinfo->FindDefinition(m_eventName->c_str());
  if (!definition || !FXTakeEmitter(m_eventName->c_str())) return;
  m_inner.reset(g_fxfactory->CloneEmitter(definition));
  if (!m_inner) return;
  m_inner->m_nesting = m_nesting + 1;
  m_inner->SetScale(m_scale);
  m_inner->m_useParentVelocity = m_useParentVelocity;
}

void FXMultiEmitter::SetVelocity(const Float3& velocity) {
  FXEmitter::SetVelocity(velocity);
  if (m_inner) m_inner->SetVelocity(velocity);
}

int FXMultiEmitter::Update(float dt) {
  if (Waiting(dt)) return 1;
  if (!m_inner) return 0;
  m_inner->m_position = m_position;
  m_inner->m_orientation = m_orientation;
  return m_inner->Update(dt);
}

FXEventEmitter::FXEventEmitter(const FXDefinition& definition) : FXDelayedEmitter(definition) {}

FXEventEmitter::FXEventEmitter(const FXEventEmitter& other) : FXDelayedEmitter(other) {}

FXEventEmitter::~FXEventEmitter() = default;

FXEmitter* FXEventEmitter::Clone() { return new FXEventEmitter(*this); }

void FXEventEmitter::SetScale(float scale) {
  m_scale = scale * m_scaleFactor;
  m_event.reset();
  if (m_nesting >= kFXMaxNesting) return;
  const FXBuildScope build;
  m_event = std::make_unique<FXEvent>(m_eventName ? m_eventName->c_str() : nullptr, m_scale, 0.0f, m_nesting + 1);
}

void FXEventEmitter::SetVelocity(const Float3& velocity) {
  FXEmitter::SetVelocity(velocity);
  if (m_event) m_event->SetVelocity(velocity);
}

int FXEventEmitter::Update(float dt) {
  if (Waiting(dt)) return 1;
  if (!m_event) return 0;
  // Only this emitter drives the event: it is on no list.
  m_event->m_pos = m_position;
  m_event->m_orient = m_orientation;
  m_event->Move(dt);
  m_event->Update(dt);
  return m_event->IsFinished() ? 0 : 1;
}

// ---- Trail emitter.

FXTrailEmitter::FXTrailEmitter(const FXDefinition& definition)
    : FXEmitter(definition),
      m_scaleFactor(FXFloatOr(definition, "Scale", 1.0f)),
      m_sizeInitial(FXFloatOr(definition, "SizeInitial", 1.0f)),
      m_sizePeak(FXFloatOr(definition, "SizePeak", 1.0f)),
      m_sizeFinal(FXFloatOr(definition, "SizeFinal", 1.0f)),
      m_peakTime(FXFloatOr(definition, "PeakTime", 1.0f)),
      m_finalTime(FXFloatOr(definition, "FinalTime", 1.0f)),
      m_delay(FXFloatOr(definition, "Delay", 0)) {
  const float pps = FXFloatOr(definition, "PPS", 1.0f);
  m_interval = 1.0f / pps;
  const float points = std::trunc(pps * m_finalTime);
  // NaN and negative counts make a line of the smallest size.
  m_pointCount = points > 0 ? static_cast<unsigned>(std::fmin(points, kMaxTrailPoints)) : 0u;
  const char* material = definition.Get("Material");
  if (material && g_fxinfo && g_fxfactory) m_material = g_fxfactory->GetMaterial(g_fxinfo->FindDefinition(material));
}

FXTrailEmitter::FXTrailEmitter(const FXTrailEmitter& other)
    : FXEmitter(other),
      m_material(other.m_material),
      m_scaleFactor(other.m_scaleFactor),
      m_sizeInitial(other.m_sizeInitial),
      m_sizePeak(other.m_sizePeak),
      m_sizeFinal(other.m_sizeFinal),
      m_peakTime(other.m_peakTime),
      m_finalTime(other.m_finalTime),
      m_delay(other.m_delay),
      m_interval(other.m_interval),
      m_pointCount(other.m_pointCount) {
  // The copy's line is its own: registered and drawn like one SetScale
  // makes, so that it is freed like any other.
  if (GKTrailLine* line = const_cast<FXTrailEmitter&>(other).Line()) Keep(static_cast<GKTrailLine*>(line->Clone()));
}

FXTrailEmitter::~FXTrailEmitter() { LetGo(); }

GKTrailLine* FXTrailEmitter::Line() {
  if (!m_line) return nullptr;
  if (g_trail_line_registry) {
    auto found = g_trail_line_registry->m_lines.find(m_line);
    if (found != g_trail_line_registry->m_lines.end() && found->second == this) return m_line;
  }
  // Gone from the registry: the line has deleted itself.
  m_line = nullptr;
  return nullptr;
}

void FXTrailEmitter::Keep(GKTrailLine* line) {
  m_line = line;
  if (!line) return;
  if (g_trail_line_registry) g_trail_line_registry->m_lines[line] = this;
  line->Post(0);
}

void FXTrailEmitter::LetGo() {
  if (Line() && g_trail_line_registry) g_trail_line_registry->m_lines[m_line] = nullptr;
  m_line = nullptr;
}

void FXTrailEmitter::SetScale(float scale) {
  m_scale = scale * m_scaleFactor;
  LetGo();
  // Without a registry nothing would ever free the line.
  if (!m_material || !g_trail_line_registry) return;
  Keep(new GKTrailLine(m_material, m_pointCount, m_sizeInitial * m_scale, m_sizePeak * m_scale, m_sizeFinal * m_scale,
                       m_peakTime, m_finalTime));
}

int FXTrailEmitter::Update(float dt) {
  GKTrailLine* line = Line();
  if (line) {
    // The head follows the emitter smoothly between new points.
    line->m_points[0] = m_position;
    line->m_ages[0] = 0;
  }
  if (m_intensity == 0 || m_mode == 0) return 1;
  if (m_delay > 0) {
    m_delay -= dt;
    return 1;
  }
  m_accumulator -= dt;
  if (m_accumulator >= 0) return 1;
  if (!(m_interval > 0) || !std::isfinite(m_accumulator)) {
    // A rate that is not a positive number adds nothing.
    m_accumulator = 0;
    return 1;
  }
  // As many whole intervals as bring the accumulator back to 0, counted
  // rather than looped (rates from data can be huge).
  m_accumulator += std::ceil(-m_accumulator / m_interval) * m_interval;
  if (m_accumulator < 0) m_accumulator += m_interval;
  if (line) line->AddPoint(&m_position);
  return 1;
}
