#pragma once
// Stand-in for the benchmark measurement: nothing is measured yet. The
// benchmark replaces this header and benchmark.cpp in place.

// Once per frame, first thing in the frame.
void SampleBenchmarkFrame();
// At "STARTBENCHMARKMODE" and after a demo has loaded.
void ResetBenchmarkCounters();
