// Two questions about the network, asked with a HEAD request that never shows
// a dialog and never throws a request error: is the machine online, and does
// one address answer.
#pragma once

#include <string>

#include "foundation/win.h"

namespace NetUtils {

// Result of isResourceReachable.
enum Reachability {
    kReachable = 0,          // status 200
    kProxyAuthRequired = 1,  // status 407
    kNotFound = 2,           // status 400 or 404
    kNoAnswer = 3,           // the request failed
    kHttpError = 4,          // any other status, -1 when unreadable
};

bool isConnected();
int isResourceReachable(const std::string& url);

// Tests replace Windows' connected-state answer to reach the request branch
// (null restores the real call).
typedef BOOL (*ConnectedStateFunction)(LPDWORD flags, DWORD reserved);
void setConnectedStateForTesting(ConnectedStateFunction function);
// Tests point the online check at their own server (empty restores the setting).
void setReferenceUrlForTesting(const std::string& url);

}  // namespace NetUtils
