#pragma once
// Subsystems that are not part of the program yet are reached through
// stand-ins under their real names. Each stand-in reports its name here when
// it is called, so tests can follow which of them a caller reached and in
// what order. Nothing observes them in a run.

using StandInObserver = void (*)(const char* name);

// Installs the observer (null removes it). Set it before the threads that
// call stand-ins start, and remove it after they end.
void SetStandInObserver(StandInObserver observer);
void NoteStandInCall(const char* name);
