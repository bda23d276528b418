#pragma once
// The engine's own console commands and the process-wide engine objects
// (registries, databases, managers) that the subsystems reach through their
// global pointers.

// Registers the commands and creates the objects; once per run, before the
// render supervisor exists.
void RegisterConsoleCommands();
// Links the engine's console commands alone (RegisterConsoleCommands does
// it once per run, with the objects).
void RegisterCommands();
// Frees what RegisterConsoleCommands created; safe to call more than once.
void ShutdownGame();
