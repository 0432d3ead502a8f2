/*
 * Gives the installer's test overrides by name, each read from the process environment at the
 * moment of the call. Nothing is cached here, so a value set with _putenv counts from the next
 * call on. An unset variable gives a null pointer, which callers must check before using the text.
 */
#include "installer/common/test_hooks.h"

#include <cstdlib>

namespace testhooks {

// The C runtime's copy of the environment: tests of the same process set it
// with _putenv.
const char* trustedOwner() { return std::getenv("TDS_TEST_TRUSTED_OWNER"); }
// The text belongs to the C runtime and a later _putenv can invalidate it, so copy it if it must
// last.
const char* latestVersionsUrl() { return std::getenv("TDS_TEST_LATEST_VERSIONS_URL"); }
const char* removalPagesScript() { return std::getenv("TDS_TEST_REMOVAL_PAGES"); }
const char* failedDialogs() { return std::getenv("TDS_TEST_FAIL_DIALOGS"); }
const char* desktopShell() { return std::getenv("TDS_TEST_DESKTOP_SHELL"); }

const char* downloadWaitUnitMs() { return std::getenv("TDS_TEST_DOWNLOAD_WAIT_UNIT_MS"); }
const char* downloadMaxBytes() { return std::getenv("TDS_TEST_DOWNLOAD_MAX_BYTES"); }
const char* downloadStallMs() { return std::getenv("TDS_TEST_DOWNLOAD_STALL_MS"); }
const char* downloadDeadlineBaseMs() { return std::getenv("TDS_TEST_DOWNLOAD_DEADLINE_BASE_MS"); }
const char* downloadSlowestRate() { return std::getenv("TDS_TEST_DOWNLOAD_SLOWEST_RATE"); }
const char* downloadRunBoundMs() { return std::getenv("TDS_TEST_DOWNLOAD_RUN_BOUND_MS"); }
const char* rewrittenDescription() { return std::getenv("TDS_TEST_REWRITE_DESCRIPTION"); }
// A constant, not a lookup: the variable names above begin with it.
const char* childVariablePrefix() { return "TDS_"; }

}  // namespace testhooks
