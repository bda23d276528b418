#pragma once
// The shell's side of the hooks the layers below it own: the extensions it
// lays over the script layer's state (its ResetIup and the toolkit binding's
// HUD rows, open and close; lua/scriptextensions.h) and what the radar and
// the HUD read of the shell (iuplua5/shellview.h); and the scripts' answers
// to the object model, which InitLua installs too (lua/clientqueries.h).

// Installs them. Start-up calls it before the first script state is made
// (RunGame); a test that makes the shell's states or draws its HUD without
// RunGame calls it first. Calling it again changes nothing.
void RegisterScriptHooks();
