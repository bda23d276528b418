// Stand-in for the benchmark measurement (see benchmark.h).
#include "client/benchmark.h"

#include "gk/standins.h"

char g_benchmark_times_log[256] = "";

void SampleBenchmarkFrame() { NoteStandInCall("SampleBenchmarkFrame"); }

void ResetBenchmarkCounters() { NoteStandInCall("ResetBenchmarkCounters"); }

void EndBenchmarkScene(const char*) { NoteStandInCall("EndBenchmarkScene"); }
