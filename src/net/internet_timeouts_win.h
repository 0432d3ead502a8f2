// Bounds of the waits of one WinINet request: connecting, sending, and each
// wait for the server's next bytes. A server that accepts a connection and
// then says nothing holds a request no longer than these; reports that the
// installation does not depend on (ping, country lookup) and package
// downloads set their own.
#pragma once

#include "foundation/win.h"

#include <wininet.h>

struct InternetTimeouts {
    DWORD connectMs = 0;  // 0 leaves WinINet's own bound
    DWORD sendMs = 0;
    DWORD receiveMs = 0;

    // Sets the non-zero bounds on `handle`: a session's bounds pass to the
    // handles made from it afterwards, a request's apply to that request. A
    // failure is logged and leaves WinINet's bound.
    void applyTo(HINTERNET handle) const;
};
