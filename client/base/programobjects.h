#pragma once
// The program-wide objects made before the program's entry: one list, in
// their order of creation, taken down in the reverse order after the entry
// returns. Each object stays with its owner's module (a function-local
// static, made on first use), so a static initialiser anywhere may already
// use the configuration, log and archive services; the list only fixes the
// order in which they are made, and with it the order in which the runtime
// destroys them. The random generator comes before all of them: it is
// constant-initialised (gk/random.h).
#include <string>
#include <vector>

// Makes every object of the list in order. The program does it before main
// through a static initialiser; later calls do nothing.
void MakeProgramObjects();

// The objects made, by name, in their order of creation.
std::vector<std::string> ProgramObjectsMade();

// Told each object's name as the list takes it down after main, in reverse
// order (tests observe the order through it); null for none.
using ProgramObjectObserver = void (*)(const char* name);
void SetProgramObjectObserver(ProgramObjectObserver observer);
