// What the sponsor offer reads from the installer options: the sponsor web root
// ("SPWEB="), the values handed to the sponsor library's second call, and where
// the library is fetched from and stored. Portable: no Windows calls.
#pragma once

#include <cstddef>
#include <string>

// The sponsor library's file name, on the server and in the download folder.
const char kSponsorLibraryName[] = "teko_sp.dll";

const char kSponsorWebRootKey[] = "SPWEB=";
const char kSponsorFolderKey[] = "MSDIR=";

// Buffer sizes (terminating zero included) of the values below.
const size_t kSponsorWebRootSize = 2048;
const size_t kSponsorUrlSize = 2048;
const size_t kSponsorLibraryPathSize = 1024;
const size_t kOptionValueSize = 260;

// The text after the first "SPWEB=" of `options`, up to the next blank or the
// end; empty when there is none, or when it is too long for its buffer.
std::string FindSponsorWebRoot(const std::string& options);

// Appends the library's name to `url` (which ends with "/") and sets
// `localPath` to "<downloadFolder>\teko_sp.dll". False, with both left alone,
// when the path would not fit `localPathSize` bytes or the URL would reach
// kSponsorUrlSize characters.
bool BuildSponsorLibraryPath(std::string& localPath, size_t localPathSize, std::string& url,
                             const std::string& downloadFolder);

// The value of `key` in `options`, looked up in their first 259 characters:
// the options are split at blanks and the first piece that contains `key`
// anywhere gives the text after it (at most 259 characters). Empty when no
// piece contains it.
std::string ExtractOptionValue(const std::string& options, const std::string& key);

// The key whose value the second call receives for an accepted offer: offers
// 8 and 9 install into a folder ("MSDIR="), the others need the web root.
const char* SponsorDeploymentKey(int offerResult);

// The registry switch "SPONSORS": only the exact text "DISABLE" turns the offer off.
bool IsSponsorSwitchOff(const std::string& value);
