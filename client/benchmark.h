#pragma once
// Stand-in for the benchmark measurement: nothing is measured yet. The
// benchmark replaces this header and benchmark.cpp in place.

// The benchmark's times log (a named log); empty until the benchmark resets.
extern char g_benchmark_times_log[256];

// Once per frame, first thing in the frame.
void SampleBenchmarkFrame();
// At "STARTBENCHMARKMODE" and after a demo has loaded.
void ResetBenchmarkCounters();
// When a demo played from an archive entry ends: closes that scene's timing.
void EndBenchmarkScene(const char* sceneName);
