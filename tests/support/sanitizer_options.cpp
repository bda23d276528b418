// Defaults for the sanitizer runs of every test binary: tests exhaust the heap
// on purpose, which must come back as a null pointer rather than end the run.
// This toolchain's leak checker, told of each dynamic TLS block through
// __tls_get_addr, takes a block whose heap address lies 16 bytes into a page
// for an old-style glibc block, reads a size from the allocator's own header
// and crashes scanning it at exit; where the software renderer's libraries
// land decides whether a binary meets one. Not intercepting the call loses
// nothing: this glibc allocates those blocks on the heap, reachable from the
// thread's static TLS, which is still scanned.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0";
}
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
