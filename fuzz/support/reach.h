#pragma once
// What a corpus replay reaches, for the step's reach floors
// (tools/fuzzreach.sh): the edges of each function that the process's inputs
// reached, counted from the coverage counters the fuzzer instruments the code
// with. libFuzzer's own report (-print_coverage) names every function of the
// program, reached or not, and naming one costs a call to the symboliser, so
// for a program of thousands of functions it cost seconds, and tens of
// seconds on a loaded machine; this names only the functions reached.
//
// Off unless the environment's KES_FUZZ_REACH is "1", as tools/fuzz sets it
// for the corpus replay of a target with reach floors; then, at the
// process's exit, one line on standard error for each function reached:
//
//   reach: edges: <reached>/<all> <function> <file>:<line>
//
// <function> as the symboliser names it, parameters included; <file> and
// <line> where it starts. An edge counts when an input, run to its end,
// passed it: libFuzzer clears the counters before each input.

namespace kesfuzz {

// Held for the run of one input (the first thing LLVMFuzzerTestOneInput
// makes): at its end, what the input reached joins what the process reached.
class ReachSpan {
 public:
  ReachSpan() = default;
  ~ReachSpan();
  ReachSpan(const ReachSpan&) = delete;
  ReachSpan& operator=(const ReachSpan&) = delete;
};

}  // namespace kesfuzz
