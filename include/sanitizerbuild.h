#pragma once
// Which sanitizer this build runs under, told the same way on both compilers:
// GCC defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang answers
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KES_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KES_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KES_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KES_THREAD_SANITIZER 1
#endif
#endif
