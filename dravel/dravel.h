// The instance-counting library.
#pragma once

#if defined(_WIN32) && defined(DRAVEL_BUILDING)
#define DRAVEL_API __declspec(dllexport)
#elif defined(_WIN32)
#define DRAVEL_API __declspec(dllimport)
#else
#define DRAVEL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What getInstanceCount returns when the instances cannot be counted (no
// place for the count that only the user can reach): more than one, so that
// a caller that refuses to run beside another instance refuses then too.
#define DRAVEL_NO_COUNT 0xFFFFFFFFu

// The number of running launcher instances of the current user, this one
// included: each caller is counted from its first call until it ends; or
// DRAVEL_NO_COUNT.
DRAVEL_API unsigned int getInstanceCount(void);

#ifdef __cplusplus
}
#endif
