// Uncompression of a downloaded package in place: the .lzma file is decoded in
// this process into "msi.tmp" beside it, which then takes the package's name.
// No decoder program is written or started: the download folder is writable by
// the user, and a program there would run with the installer's rights.
#pragma once

#include "installer/packages/package_hold_win.h"
#include "product/product_settings.h"

// Decodes `file` (in `folder`) in place. On failure: the message "Uncompression
// of downloaded file failed." (when `message` is not null; kDiagnosticTextSize
// bytes), downloadDetail 904 and the package deleted. `hold`, `maxBytes`: see
// ExtraUnCompression.
bool UncompressDownloadedFile(const char* folder, const char* file, char* message,
                              PackageHold* hold = nullptr,
                              unsigned long long maxBytes = product::kMaxUncompressedPackageBytes);

// The decoding step: false when an argument is missing, the file does not
// exist, a stale "msi.tmp" cannot be deleted, the stream does not decode, it
// would yield more than `maxBytes` (refused before a byte past them is
// written), or the decoded file cannot take the package's name. "msi.tmp"
// never survives a failure.
// With a `hold` on the compressed file, it is kept through the decoding, and
// afterwards holds the decoded package, which must have the digest of what the
// decoder wrote; otherwise (and on any failure) nothing is held.
bool ExtraUnCompression(const char* folder, const char* file, PackageHold* hold = nullptr,
                        unsigned long long maxBytes = product::kMaxUncompressedPackageBytes);
