// The pages are served from the program's own image in memory, never read from
// its file again: the program runs from the user's Downloads, where its owner
// can rename the running file and put another of the same name in its place,
// whose pages, scripts and string files the browser control would read from
// that path (res:). A temporary namespace handler for "res" in this process
// answers the program's pages (below its resource base URL) with the bytes of
// their RT_HTML resources and every other res: address with "not found": the
// control shows the program's pages and nothing else.
#pragma once

#include <string>

#include "foundation/win.h"

#include <urlmon.h>

namespace ui {

// Registers the handler for this process (once; later calls only answer).
// Needs COM on the calling thread. False, after an ERROR record, when urlmon
// refused it.
bool servePagesFromMemory();

// A new handler for one request, as the registration's class factory makes
// it (reference count 1): what the browser control's urlmon talks to.
IInternetProtocol* newPageProtocol();

// The MIME type a page file is served with, by its extension ("text/html",
// "text/css", ...; "application/octet-stream" for others).
const wchar_t* pageMimeType(const std::string& name);

}  // namespace ui
