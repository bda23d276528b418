// Stand-in for the benchmark measurement (see benchmark.h).
#include "client/benchmark.h"

#include "gk/standins.h"

void SampleBenchmarkFrame() { NoteStandInCall("SampleBenchmarkFrame"); }

void ResetBenchmarkCounters() { NoteStandInCall("ResetBenchmarkCounters"); }
