#pragma once
// Hooks for tests of the registry's persistence.

namespace quorvex::win::registry_testing {

// Forgets everything this process has read, as a freshly started process would.
void DropCacheForTesting();

#ifdef QUORVEX_REGISTRY_CRASH_TESTING
// Only in qv_registry_crash_testing, the store built for the crash tests: when bytes >= 0,
// every later save writes only that many bytes of its temporary file and then ends the process
// with _exit(86), as a process killed in the middle of a save. -1 turns it off.
void SetSaveAbortForTesting(long bytes);
#endif

}  // namespace quorvex::win::registry_testing
