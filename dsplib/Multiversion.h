#pragma once
// ORBISAN_MULTIVERSION marks a hot numeric routine for two compiled copies, one for AVX2 and a
// baseline one, of which the loader picks the one the processor runs.
//
// ThreadSanitizer cannot run the loader's resolver before it has started, so its builds keep the
// baseline copy only.

#if defined(__SANITIZE_THREAD__)
#define ORBISAN_MULTIVERSION
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORBISAN_MULTIVERSION
#endif
#endif
#ifndef ORBISAN_MULTIVERSION
#define ORBISAN_MULTIVERSION __attribute__((target_clones("avx2", "default")))
#endif
