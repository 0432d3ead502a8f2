/*
 * Sets the connect, send and receive bounds on a WinINet handle, each by its own option, so that a
 * failure of one does not keep the others from being tried.
 */
#include "net/internet_timeouts_win.h"

#include "foundation/logger.h"

void InternetTimeouts::applyTo(HINTERNET handle) const {
    const struct {
        DWORD option;
        DWORD milliseconds;
    } bounds[] = {{INTERNET_OPTION_CONNECT_TIMEOUT, connectMs},
                  {INTERNET_OPTION_SEND_TIMEOUT, sendMs},
                  {INTERNET_OPTION_RECEIVE_TIMEOUT, receiveMs}};
    for (const auto& bound : bounds) {
        if (bound.milliseconds == 0) continue;
        // InternetSetOptionA takes a non-const pointer, hence the copy.
        DWORD value = bound.milliseconds;
        if (!InternetSetOptionA(handle, bound.option, &value, sizeof value)) {
            LOG_ERROR("InternetSetOption(" << bound.option << ") failed with " << GetLastError());
        }
    }
}
