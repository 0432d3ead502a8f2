// The removal of out-of-date runtimes as a stage of an interactive run: after a
// successful installation, before the completion page.
#pragma once

#include <string>

// Runs the removal sequence and returns its ping text for the final ping
// ("list1"); empty when nothing but this release is installed. Never throws.
std::string RunOutOfDateRemoval();
