/*
 * Carries the outcome of each initialisation from constructor to destructor in initialized_; COM
 * counts per thread, so an object must be destroyed on the thread that made it.
 */
#include "platform/com_initializer_win.h"

#include "foundation/win.h"

#include <objbase.h>
#include <ole2.h>

#include "foundation/error_text.h"
#include "foundation/logger.h"

ComInitializer::ComInitializer() : initialized_(false) {
    const HRESULT hr = CoInitialize(nullptr);
    initialized_ = SUCCEEDED(hr);  // S_FALSE too: it must be balanced as well
    if (!initialized_) {
        LOG_WARNING("CoInitialize failed with " << comErrorText(hr));
    }
}

ComInitializer::~ComInitializer() {
    if (initialized_) {
        CoUninitialize();
    }
}

OleInitializer::OleInitializer() : initialized_(false) {
    // Needs a single-threaded apartment, so it fails on a thread already in the multithreaded one.
    const HRESULT hr = OleInitialize(nullptr);
    initialized_ = SUCCEEDED(hr);
    if (!initialized_) {
        LOG_WARNING("OleInitialize failed with " << comErrorText(hr));
    }
}

OleInitializer::~OleInitializer() {
    if (initialized_) {
        OleUninitialize();
    }
}
