#pragma once
// The render layer and the sound system reach the layers above them only
// through hooks they own; the shell fills them here once at start-up, before
// the supervisor is made: the HUD's line drawing for the debug lines, the
// object engine's distance to a collision model for the fog volumes' shells,
// the camera's and the scenery's say on mesh debris, the sound system's
// player for the widgets' click sounds, and an object's scene node for the
// sound system's positions. Each hook is one registration slot
// beside the program-wide objects, set here and nowhere else in the program.
void RegisterRenderHooks();
