// The Windows Installer options that the installer description adds
// (online-options). The update server may only set the few properties that an
// online installation needs, each with a plain value of its kind: never a
// patch, a transform other than the package's own embedded ones (":" + name),
// a folder to install into or a file to load. Free of Windows.
#pragma once

#include <string>
#include <vector>

// One piece of the options that does not pass, and why.
struct DroppedOption {
    std::string name;    // the property's name as written, or the whole piece
    std::string reason;  // for the log
};

// `options` as Windows Installer would read them: pieces separated by blanks
// outside double quotes; a property assignment is a name (in any case),
// blanks allowed around "=", and a value that may be quoted ("" inside
// quotes stands for one quote). What passes is every assignment of an allowed
// property whose value is plain (no blank, quote or control character) and of
// its kind, rewritten as NAME=value and separated by single blanks; every
// other piece goes to `dropped`, in the order written. The sponsor offer's own
// SPWEB and MSDIR pass: the installer reads them itself and checks what it
// fetches with them.
std::string FilterOnlineOptions(const std::string& options, std::vector<DroppedOption>& dropped);
