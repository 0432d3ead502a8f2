// The removal of out-of-date runtimes as a stage of an interactive run: after a
// successful installation, before the completion page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scrub/removal_page_win.h"

// Runs the removal sequence and returns its ping text for the final ping
// ("list1"); empty when nothing but this release is installed. Never throws.
std::string RunOutOfDateRemoval();

// Makes the host that runs the removal pages instead of the browser: tests
// that run where no HTML engine exists. An empty maker gives the browser back.
using RemovalPageHostMaker = std::function<std::unique_ptr<tscrub::PageHost>()>;
void SetRemovalPageHostForTesting(RemovalPageHostMaker maker);
