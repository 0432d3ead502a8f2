// The test build's hooks (installer/common/test_hooks.h) applied to the run:
// one call at the start of RunInstaller gives the seams of the parts what the
// tests asked for in the environment, so that no product function names a
// hook. The product build has none: the call does nothing.
#pragma once

#ifdef TDS_TEST_SEAMS
void ApplyTestHooks();
#else
inline void ApplyTestHooks() {}
#endif
