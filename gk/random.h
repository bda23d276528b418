#pragma once
// The program's one pseudo-random source: a Mersenne twister (MT19937) with a
// normal-distribution helper. Global state, used on the game thread only.
#include <cstdint>

// The seed the generator holds from the start of the process, before any code
// runs, so the same sequence comes out on every run until something reseeds.
extern const uint32_t kRandomStartupSeed;

// The standard MT19937 initialisation from seed, then an immediate
// RandomRegenerate. Also drops a cached second RandomGaussian value, so the
// draws after a reseed depend on the seed alone.
void RandomSeed(uint32_t seed);

// The next MT19937 output (regenerating when all 624 words are used).
uint32_t RandomU32();

// Regenerates all 624 words and restarts the output at the first word.
void RandomRegenerate();

// A draw from the standard normal distribution (polar method); every second
// call returns the value cached by the one before and draws nothing.
float RandomGaussian();
