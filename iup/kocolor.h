#pragma once
// Colour and rectangle attributes as texts: "r g b [a]" with an optional
// blend suffix for backgrounds, and "u0 v0 u1 v1" texture rectangles.
#include <cstdint>

class GKWnd;

// Three or four numbers: red, green, blue, alpha (255 when omitted), each
// / 255, red, green and blue converted to linear while the renderer lights in
// linear colour. Null or fewer than three numbers: opaque black.
float* koParseColor(float out[4], const char* text);
// Nothing for a null widget or text or fewer than three numbers.
void koSetForegroundColor(GKWnd* widget, const char* text);
// Also a blend mode after the numbers: "+" additive (3), "*" multiply (33),
// "&" 8193, any other character 0.
void koSetBackgroundColor(GKWnd* widget, const char* text);
// When the widget answers the property as four values, its alpha becomes the
// text's number clamped to 0..255, / 255.
void koSetColorAlpha(GKWnd* widget, int32_t property, const char* text);
// 1 and the four numbers when all four read, else 0.
int koParseUV(const char* text, float out[4]);
