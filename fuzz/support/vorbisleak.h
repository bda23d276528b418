#pragma once
// For the targets that hand streams to libvorbisfile. Include it in one
// source file of the target.
//
// libvorbisfile 1.3.7 loses a list of stream serial numbers (8 bytes) when
// it refuses a stream whose headers it cannot read: the library's leak, not
// the target's. The function that allocates it is internal to the library
// and has no name in Debian's build, so the leak is known by the library
// call it happens in, ov_open_callbacks: a decoder the project forgot to
// clear would still show, its decoding having allocated in ov_read. Naming
// that frame takes whole stacks through the library, which keeps no frame
// pointers.
extern "C" const char* __lsan_default_suppressions() { return "leak:ov_open_callbacks\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:malloc_context_size=8"; }
