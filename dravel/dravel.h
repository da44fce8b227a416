// The instance-counting library.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The number of running launcher instances of the current user, this one
// included: each caller is counted from its first call until it ends.
__attribute__((visibility("default"))) unsigned int getInstanceCount(void);

#ifdef __cplusplus
}
#endif
