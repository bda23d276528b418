#pragma once
// The widget creators by element type. Each builds (or, on a remapping,
// reuses and re-parents) the element's widget under the current mapping
// parent window, turns the element's attributes into widget settings and
// registers the widget (koRegisterWindow) with the laid-out x and y.
#include <cstdint>

#include "iup/ihandle.h"

class GKWnd;
class GKSegmentedIcon;
class GKTextListbox;
struct SuperTexture;

// Default colours of the native layer, as attribute texts.
inline constexpr char kKoDefaultBorderColor[] = "42 78 85";
inline constexpr char kKoDefaultBoxColor[] = "20 50 50 128 +";
inline constexpr char kKoDefaultMouseOverBoxColor[] = "42 78 78 128 +";
inline constexpr char kKoDefaultSelColor[] = "0 142 153 255 *";
inline constexpr char kKoDefaultUnfocusedSelColor[] = "90 90 90 255 *";

void koCreateButton(Ihandle* element, int x, int y);
void koCreateToggle(Ihandle* element, int x, int y);
void koCreateText(Ihandle* element, int x, int y);
void koCreateMultiline(Ihandle* element, int x, int y);
void koCreateLabel(Ihandle* element, int x, int y);
void koCreateFrame(Ihandle* element, int x, int y);
void koCreateList(Ihandle* element, int x, int y);
void koCreateCanvas(Ihandle* element, int x, int y);

// The image element's texture, made once and kept in its CACHED_TEXTURE;
// null for an element that is not an image or when the driver makes none.
SuperTexture* koGetImageTexture(Ihandle* image, uint32_t loadFlags);
// Lays a control list's children out at its row area's width (none below
// 0) and places their widgets; the list places its rows itself.
void koLayoutControlListRows(Ihandle* list);
// Releases the image element's cached texture, if any.
void koReleaseImageTexture(Ihandle* image);
// The scroll-bar images and SCROLLBARWIDTH onto the widget.
void koApplyScrollbarImages(Ihandle* element, GKWnd* widget);
// The list's margins, then a new layout at its place.
void koSetListMargins(GKTextListbox* list, float marginX, float marginY);
// The texture rectangle of a nine-slice frame; its mesh is rebuilt.
void koSetFrameRect(GKSegmentedIcon& frame, const float rect[4]);
// The caret-free parts of the common creators' reads.
// ARIGHT 2, ACENTER 0, ALEFT 1, else the fallback.
int32_t koAlignmentCode(const char* value, int32_t fallback);
