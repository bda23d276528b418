#pragma once
// The layout: natural sizes bottom-up, current sizes top-down (free space
// shared among expanding children), positions top-down, all in integer
// pixels of the virtual screen.
#include <cstdint>

#include "iup/ihandle.h"

// Expand bits: EXPAND's horizontal and vertical, and a sizeless fill's.
inline constexpr uint32_t kExpandHorizontal = 0x40;
inline constexpr uint32_t kExpandVertical = 0x20;
inline constexpr uint32_t kFillHorizontal = 0x80;
inline constexpr uint32_t kFillVertical = 0x10;

// A size worked out in 64 bits (sums of sizes, borders and margins) brought
// back into the integer range, where it stops at either end.
int iupClampSize(int64_t value);

// All three passes; 1 for a null element, else 0.
int iupComputeLayout(Ihandle* element);
// 1 and the width in out when the text reads as one (a size keyword, a
// percentage of the screen, or pixels), else 0 and out untouched.
int iupParseWidth(Ihandle* element, const char* text, int* out);
// 2 and the height in out, else 0.
int iupParseHeight(Ihandle* element, const char* text, int* out);
// The text cut at its first "x": a width before, a height after; the two
// results or-ed.
int iupParseSize(Ihandle* element, const char* text, int* width, int* height);
// The element's own RASTERSIZE, else SIZE; 0 and both 0 without either.
int iupGetRasterSize(Ihandle* element, int* width, int* height);
// A fill's own size along its box's axis; both 0 otherwise.
void iupGetFillSize(Ihandle* element, int* width, int* height);
// Sets the element's expand bits from EXPAND.
void iupGetExpand(Ihandle* element);
int iupGetMarginWidth(Ihandle* element);
int iupGetMarginHeight(Ihandle* element);
int iupGetFreeWidth(Ihandle* box);
int iupGetFreeHeight(Ihandle* box);
// Pass 1; answers the element's expand bits.
int iupSetNaturalSize(Ihandle* element);
// Pass 2 with the size offered.
void iupSetCurrentSize(Ihandle* element, int width, int height);
// Pass 3.
void iupSetPosition(Ihandle* element, int x, int y);
// The virtual screen's height the size texts and natural sizes use.
int koGetVirtualScreenHeight();
