// Sector fog and storms: the render core's fog, the second hardware light,
// the storm sky box, the light effects and the fog and storm particle fields,
// faded between the normal and the storm look over four five-second states.
#include "gk/fx/fxevent.h"
#include "gk/fx/particlefield.h"
#include "gk/scene/background.h"
#include "gk/scene/gklight.h"
#include "gk/scene/skybox.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

// Moves a sector between its normal look and its storm look by driving fog, second light, sky box,
// light effects and particle fields together. StartStorm and StopStorm either switch at once or
// store a from and a to look and set a state, which StormUpdate then advances: 1 and 2 fade in, 4
// and 5 fade out. States 3 and 6 last only for the call that reaches them, where StormFinish
// settles the result and returns to 0. Fog values are kept in the supervisor and also sent to the
// driver when there is one. An m_fogend above 0 means the sector has fog of its own.
void SendFogColour(const Float4& c) {
  if (!g_supervisor) return;
  float* f = g_supervisor->m_fogColor;
  f[0] = c.x;
  f[1] = c.y;
  f[2] = c.z;
  f[3] = c.w;
  if (GKGL* gl = CurrentDriver()) gl->SetFogColor(f);
}

// Moves the far end alone, which lets a fade thicken or thin the fog without touching its start.
void SendFogEnd(float end) {
  if (!g_supervisor) return;
  g_supervisor->m_fogEnd = end;
  if (GKGL* gl = CurrentDriver()) gl->SetFogEnd(end);
}

// The storm lights the glow source pass: the render core's glow ambient.
void SetStormAmbient(const Float3& c) {
  if (!g_supervisor) return;
  float* ambient = g_supervisor->m_glow.ambient;
  ambient[0] = c.x;
  ambient[1] = c.y;
  ambient[2] = c.z;
}

Float4 WithAlpha(const Float3& c, float a) { return {c.x, c.y, c.z, a}; }
Float3 Rgb(const Float4& c) { return {c.x, c.y, c.z}; }
Float3 Mix(const Float3& a, const Float3& b, float t) { return a * (1 - t) + b * t; }

}  // namespace

// Distances and colour are set before fog is switched on, so it is not enabled with the previous
// values.
void Background::SetFog(const Float4& colour, float start, float end) {
  if (!g_supervisor) return;
  Supervisor& sv = *g_supervisor;
  sv.m_fogStart = start;
  sv.m_fogEnd = end;
  sv.m_fogMode = 1;
  sv.m_fogEnabled = 1;
  if (GKGL* gl = CurrentDriver()) {
    gl->SetFogStart(start);
    gl->SetFogEnd(end);
  }
  SendFogColour(colour);
  if (GKGL* gl = CurrentDriver()) {
    gl->SetFogMode(1);
    gl->EnableFog(1);
  }
}

void Background::FogOff() {
  if (!g_supervisor) return;
  Supervisor& sv = *g_supervisor;
  SendFogColour({0, 0, 0, 0});
  // The same 61000 stands for "no fog" as the far end in the storm fades, so a fade to or from
  // clear space meets this state without a jump.
  sv.m_fogStart = 60000;
  sv.m_fogEnd = 61000;
  sv.m_fogEnabled = 0;
  if (GKGL* gl = CurrentDriver()) {
    gl->SetFogStart(60000);
    gl->SetFogEnd(61000);
    gl->EnableFog(0);
  }
}

void Background::SetStormBackgroundColor(const Float4& colour) {
  if (m_stormbackground) m_stormbackground->SetColor(colour);
}

void Background::SetStormDebrisColor(const Float4& colour) {
  for (StormDebrisRecord& r : m_stormdebris)
    if (r.field) r.field->SetColor(colour);
}

void Background::SetLightEffects(float intensity) {
  for (FXEvent* event : m_lighteffects) event->SetIntensity(intensity);
}

void Background::SetSecondLightColor(const Float4& colour) {
  if (!g_supervisor || g_supervisor->m_hardwarelights.size() < 2) return;
  GKLight* light = g_supervisor->m_hardwarelights[1].light;
  if (!light) return;
  // The colour is saved only on the first change. Fades call this every frame, and saving again
  // would replace the original with a half-faded tint.
  if (!m_lightsaved) {
    m_savedlightcolor = {light->m_lightcolor[0], light->m_lightcolor[1], light->m_lightcolor[2]};
    m_lightsaved = 1;
  }
  light->m_lightcolor[0] = colour.x;
  light->m_lightcolor[1] = colour.y;
  light->m_lightcolor[2] = colour.z;
  g_supervisor->SetSecondLight(light);
}

void Background::RestoreSecondLight() {
  if (!g_supervisor || g_supervisor->m_hardwarelights.size() < 2 || !m_lightsaved) return;
  GKLight* light = g_supervisor->m_hardwarelights[1].light;
  if (!light) return;
  // Clearing the flag lets the next tint save the light's colour afresh.
  m_lightsaved = 0;
  light->m_lightcolor[0] = m_savedlightcolor.x;
  light->m_lightcolor[1] = m_savedlightcolor.y;
  light->m_lightcolor[2] = m_savedlightcolor.z;
  g_supervisor->SetSecondLight(light);
}

// During a storm the new fog is stored but not shown; StopStorm picks it up when the normal look
// returns.
void Background::SetFogInfo(const Float3& colour, float start, float end) {
  m_fogcolor = colour;
  m_fogstart = start;
  m_fogend = end;
  for (ParticleField* field : m_fogdebris) field->SetColor(WithAlpha(colour, 1));
  if (end > 0) {
    GKGL* gl = CurrentDriver();
    if (gl && gl->GetOption(5) != 0) {
      // The default field is made only when the description brought no FogDebris of its own.
      if (m_fogblobs && m_fogdebris.empty()) {
        const Float3 extent{750, 750, 750};
        auto* field = new ParticleField("FogParticle01", 300, &extent, 0.25f, false, false);
        field->SetColor(WithAlpha(m_fogcolor, 1));
        m_fogdebris.push_back(field);
      }
      if (m_fogblobs)
        for (ParticleField* field : m_fogdebris)
          if (!field->IsPosted()) field->Post(0);
    }
    if (!m_stormactive) {
      SetFog(WithAlpha(m_fogcolor, 1), m_fogstart, m_fogend);
      SetStormBackgroundColor(WithAlpha(m_fogcolor, 1));
      SetSecondLightColor(WithAlpha(m_fogcolor, 1));
    }
    // Fog keeps the light effects dark whether or not a storm is running.
    SetLightEffects(0);
  } else {
    if (!m_stormactive) {
      FogOff();
      SetStormBackgroundColor({0, 0, 0, 0});
      RestoreSecondLight();
      SetLightEffects(1);
    }
    for (ParticleField* field : m_fogdebris)
      if (field->IsPosted()) field->Unpost(0);
  }
}

void Background::StartStorm(bool immediate) {
  if (!immediate) {
    m_stormphase = 0;
    m_stormstate = 1;
  } else {
    m_stormstate = 0;
  }
  m_stormactive = 1;
  SetStormAmbient(m_stormambient);
  if (m_stormfogend != 0) {
    SetFog(WithAlpha(m_stormfogcolor, 1), m_stormfogstart, m_stormfogend);
    if (m_fogend > 0) {
      m_stormfromend = m_fogend;
      // Alpha starts at 0 because state 1 raises it from 0 to 1 to bring the storm sky box in.
      m_stormfromcolor = WithAlpha(m_fogcolor, 0);
    } else {
      m_stormfromend = 61000;
      m_stormfromcolor = {0, 0, 0, 0};
    }
    m_stormtoend = m_stormfogend;
    m_stormtocolor = WithAlpha(m_stormfogcolor, 1);
    // A fade starts from the normal look; an immediate start goes straight to the storm colour.
    SetStormBackgroundColor(immediate ? m_stormtocolor : m_stormfromcolor);
  }
  if (m_fogblobs) {
    for (StormDebrisRecord& r : m_stormdebris) {
      // A field left from an earlier start is kept, so starting twice does not build it twice.
      if (r.field) continue;
      r.field = new ParticleField(r.name.c_str(), r.count, &r.extent, 0.25f, r.grid, false);
      // In a fade the debris starts transparent and becomes visible in state 2.
      const Float4 colour{1, 1, 1, immediate ? 1.0f : 0.0f};
      r.field->SetColor(colour);
      r.field->Post(1);
    }
  }
  if (immediate) {
    SetSecondLightColor(WithAlpha(m_stormfogcolor, 1));
    SetLightEffects(0);
  }
}

void Background::StopStorm(bool immediate) {
  if (!immediate) {
    m_stormphase = 0;
    m_stormstate = 4;
    if (m_stormfogend != 0) {
      m_stormfromend = m_stormfogend;
      m_stormfromcolor = WithAlpha(m_stormfogcolor, 1);
    } else {
      m_stormfromend = 61000;
      m_stormfromcolor = {0, 0, 0, 1};
    }
    if (m_fogend > 0) {
      m_stormtoend = m_fogend;
      m_stormtocolor = WithAlpha(m_fogcolor, 0);
    } else {
      m_stormtoend = 61000;
      m_stormtocolor = {0, 0, 0, 0};
    }
    // Cleared at the start of the fade-out, not at its end: StormFinish reads it to know that a
    // stop is ending and calls StopStorm(true) to clean up.
    m_stormactive = 0;
    return;
  }
  m_stormstate = 0;
  SetStormAmbient({0, 0, 0});
  for (StormDebrisRecord& r : m_stormdebris) {
    if (!r.field) continue;
    // Taken out of the scene before deletion. The pointer is then nulled so that the colour loops
    // skip the record and StartStorm can build the field again.
    if (r.field->IsPosted()) r.field->Unpost(1);
    delete r.field;
    r.field = nullptr;
  }
  // With sector fog the second light keeps the fog's tint and the effects stay dark; without it
  // both go back to normal.
  if (m_fogend > 0) {
    SetSecondLightColor(WithAlpha(m_fogcolor, 1));
    SetLightEffects(0);
    SetFog(WithAlpha(m_fogcolor, 1), m_fogstart, m_fogend);
    SetStormBackgroundColor(WithAlpha(m_fogcolor, 1));
  } else {
    RestoreSecondLight();
    SetLightEffects(1);
    FogOff();
    SetStormBackgroundColor({0, 0, 0, 0});
  }
  m_stormactive = 0;
}

void Background::StormUpdate(float dt) {
  if (m_stormactive) {
    if (m_stormbackground) {
      m_stormbackground->Move(dt);
      m_stormbackground->Update(dt);
    }
    for (StormDebrisRecord& r : m_stormdebris) {
      if (!r.field) continue;
      r.field->Move(dt);
      r.field->Update(dt);
    }
  }
  if (m_stormstate == 0) return;
  // A dt of 0.5 seconds adds 0.1, so a state takes five seconds.
  m_stormphase += 0.2f * dt;
  if (m_stormphase >= 1) {
    // The remainder carries over: a phase of 1.03 enters the next state at 0.03, so the fade does
    // not lose time.
    m_stormphase -= 1;
    m_stormstate += 1;
    if (m_stormstate == 3 || m_stormstate == 6) {
      StormFinish();
      return;
    }
    if (m_stormstate == 2) {
      // State 2 no longer moves the far end, so it is put on its exact target here; state 1 may
      // have stopped just short of it.
      SendFogEnd(m_stormtoend);
      SetSecondLightColor(m_stormtocolor);
    }
  }
  const float t = m_stormphase;
  const Float3 base = BaseLightColor();
  switch (m_stormstate) {
    case 1:
      // From 61000 to 1000, halfway through gives 31000. The fog closes in with the old colour
      // first; the colour itself changes in state 2.
      SendFogEnd((1 - t) * m_stormfromend + t * m_stormtoend);
      m_stormfromcolor.w = t;
      SendFogColour(m_stormfromcolor);
      SetStormBackgroundColor(m_stormfromcolor);
      SetSecondLightColor(WithAlpha(Rgb(m_stormfromcolor) * t + base * (1 - t), 1));
      SetStormDebrisColor({0, 0, 0, 0});
      break;
    case 2:
    // Both states blend from one colour to the other at a fixed far end; only the debris runs in
    // opposite directions. At t = 0.25 its alpha is 0.25 in state 2 and 0.75 in state 4.
    case 4: {
      const Float3 k = Mix(Rgb(m_stormfromcolor), Rgb(m_stormtocolor), t);
      SetStormBackgroundColor(WithAlpha(k, 1));
      SendFogColour(WithAlpha(k, 1));
      SetSecondLightColor(WithAlpha(k, 1));
      SetStormDebrisColor({1, 1, 1, m_stormstate == 2 ? t : 1 - t});
      break;
    }
    // Mirrors state 1: the far end moves back out and the second light returns to its base colour.
    // At t = 0.75 the sky box has alpha 0.25 left.
    case 5:
      SendFogEnd((1 - t) * m_stormfromend + t * m_stormtoend);
      m_stormtocolor.w = 1 - t;
      SendFogColour(m_stormtocolor);
      SetStormBackgroundColor(m_stormtocolor);
      SetSecondLightColor(WithAlpha(base * t + Rgb(m_stormtocolor) * (1 - t), 1));
      SetStormDebrisColor({1, 1, 1, 0});
      break;
    default:
      break;
  }
}

void Background::StormFinish() {
  // Read first, because StopStorm(true) below sets the state to 0.
  const bool fadeIn = m_stormstate == 3;
  SetStormBackgroundColor(m_stormtocolor);
  SendFogColour(m_stormtocolor);
  SendFogEnd(m_stormtoend);
  SetSecondLightColor(fadeIn ? m_stormtocolor : WithAlpha(BaseLightColor(), 1));
  // After a fade-out this applies the whole normal look and deletes the debris fields, so the
  // debris colour set below then finds no field.
  if (!m_stormactive)
    StopStorm(true);
  else
    SetLightEffects(0);
  SetStormDebrisColor({1, 1, 1, fadeIn ? 1.0f : 0.0f});
  m_stormstate = 0;
}
