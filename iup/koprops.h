#pragma once
// Setting widget properties from the native layer: numbers travel as a
// pointer to the value, strings as a pointer to the string pointer, colours
// as four floats.
#include <cstdint>

#include "gk/widgets/gkwnd.h"

inline void koSetPropInt(GKWnd* w, int32_t property, int32_t value) { w->SetProperty(property, &value); }
inline void koSetPropFloat(GKWnd* w, int32_t property, float value) { w->SetProperty(property, &value); }
inline void koSetPropString(GKWnd* w, int32_t property, const char* value) { w->SetProperty(property, &value); }
inline void koSetPropBlock(GKWnd* w, int32_t property, const float* block) { w->SetProperty(property, block); }
