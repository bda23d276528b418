// Defaults for the sanitizer runs of every test binary: tests exhaust the heap
// on purpose, which must come back as a null pointer rather than end the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
