#pragma once
// The session cvars' registration and the setters that react to a change:
// they reach the render core, the sound settings, the camera and the
// scripts, so they live with the shell above all of those.
#include "client/base/sessioncvars.h"

// Registers the session cvars and the server cvar, in their fixed order.
void RegisterCVars();
// Replaces the shadow placeholders with the render core's shadow cvars.
void RegisterShadowCVars();

// The gate that limits changes of "autoaim" to two a second; the context is
// the name of the Lua event to fire. Also used by the "toggleautoaim" command.
void AutoAimGate(CVar* cvar, const void* context);
// Forgets the gate's history (a new run).
void ResetAutoAimGate();
