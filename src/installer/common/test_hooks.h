// The hooks of the test build: what the end-to-end and Windows tests ask of
// the installer under test through its environment (TDS_TEST_*). Every such
// read is in test_hooks_win.cpp. The product build has no hooks: each one
// answers "not set" here, inline, so that the code behind it goes too.
#pragma once

namespace testhooks {

#ifdef TDS_TEST_SEAMS
// TDS_TEST_TRUSTED_OWNER: an owner trusted as Administrators are (the Wine
// user, who owns every file there).
const char* trustedOwner();
// TDS_TEST_LATEST_VERSIONS_URL: where the latest-version document is read.
const char* latestVersionsUrl();
// TDS_TEST_REMOVAL_PAGES: a script of page notifications that stands in for
// the removal pages (there is no HTML engine under Wine).
const char* removalPagesScript();
// TDS_TEST_FAIL_DIALOGS: templates that cannot be made ("109" or "110@2" for
// the second showing of 110, separated by commas).
const char* failedDialogs();
// TDS_TEST_DESKTOP_SHELL: a double of the shell that opens programs as the
// desktop user.
const char* desktopShell();
// TDS_TEST_DOWNLOAD_WAIT_UNIT_MS, TDS_TEST_DOWNLOAD_MAX_BYTES,
// TDS_TEST_DOWNLOAD_STALL_MS: shorter waits and a smaller size bound.
const char* downloadWaitUnitMs();
const char* downloadMaxBytes();
const char* downloadStallMs();
// TDS_TEST_DOWNLOAD_DEADLINE_BASE_MS, TDS_TEST_DOWNLOAD_SLOWEST_RATE (bytes per
// second), TDS_TEST_DOWNLOAD_RUN_BOUND_MS: shorter download deadlines.
const char* downloadDeadlineBaseMs();
const char* downloadSlowestRate();
const char* downloadRunBoundMs();
// TDS_TEST_REWRITE_DESCRIPTION: a file copied over the description file once
// its download has closed it.
const char* rewrittenDescription();
// "TDS_": the doubles of outside programs are steered by variables of that
// prefix, which the children of the test build's installer keep.
const char* childVariablePrefix();
#else
inline const char* trustedOwner() { return nullptr; }
inline const char* latestVersionsUrl() { return nullptr; }
inline const char* removalPagesScript() { return nullptr; }
inline const char* failedDialogs() { return nullptr; }
inline const char* desktopShell() { return nullptr; }
inline const char* downloadWaitUnitMs() { return nullptr; }
inline const char* downloadMaxBytes() { return nullptr; }
inline const char* downloadStallMs() { return nullptr; }
inline const char* downloadDeadlineBaseMs() { return nullptr; }
inline const char* downloadSlowestRate() { return nullptr; }
inline const char* downloadRunBoundMs() { return nullptr; }
inline const char* rewrittenDescription() { return nullptr; }
inline const char* childVariablePrefix() { return nullptr; }
#endif

}  // namespace testhooks
