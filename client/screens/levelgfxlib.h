#pragma once
// gkinterface's level graphics, scene, frame steps, console commands and
// effects definitions. Game thread only.
#include <lua.hpp>

// Where the loading picture goes so that it covers the screen: the image's
// aspect (width / height) fitted over a W x H screen, the overflow split
// evenly on both sides of the long edge.
struct CoverFitRect {
  float x;
  float y;
  float width;
  float height;
};
CoverFitRect CoverFit(float imageAspect, float screenWidth, float screenHeight);

// The loading picture's image: row 6 of the effects list
// "IntroLoaderTextures" (the row is added empty when missing; null when it
// holds no word), or "images/background.no3d.dds" without that list.
const char* LoadingPictureImage();

// Unregisters and frees the lights AddDirectionalLight made; the session's
// end, while the render core still lives.
void ReleaseScriptLights();

// The level-graphics, scene and effects rows.
void RegisterLevelGfxScriptFunctions(lua_State* L);
// The frame-step, clock and configuration rows (the command rows are
// registered with the other command functions).
void RegisterFrameScriptFunctions(lua_State* L);

// The rows, for the fuzz targets and tests.
struct LevelGfxRow {
  const char* name;
  lua_CFunction function;
};
const LevelGfxRow* LevelGfxRows(int* count);
const LevelGfxRow* FrameRows(int* count);
