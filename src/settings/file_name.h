// A file name checked before any file is touched: UTF-8, shorter than 260
// bytes, no invalid character and no device name in any part. Only a canonical
// name (absolute, "." and ".." resolved, parts joined with "/") is written to.
#pragma once

#include <string>
#include <vector>

namespace settings_impl {

class FileName {
  public:
    // Throws settings::Exception 312 (not UTF-8), 310 (260 bytes or more), 311
    // (no parts, an invalid or reserved part) or 200 (no UTF-16 form). An empty
    // name is kept unchecked; it fails when canonicalized.
    explicit FileName(const std::string& name);

    const std::string& narrow() const { return narrow_; }
    const std::u16string& wide() const { return wide_; }
    bool isCanonical() const { return canonical_; }
    // True when the first part is a drive ("C:").
    bool isAbsolute() const;

    // An absolute name taken relative to the process's current directory when
    // it has no drive. 311 when ".." climbs above the first part, 200 when the
    // current directory cannot be had.
    FileName canonicalize() const;
    // The same against a given current directory (which must have a drive).
    FileName canonicalizeAgainst(const std::string& currentDir) const;

  private:
    std::string narrow_;
    std::u16string wide_;
    bool canonical_ = false;
};

// The pieces of a name between "\" and "/", without empty and "." pieces;
// settings::Exception 311 when none is left. `absolute` tells whether the first
// piece is a drive.
std::vector<std::string> splitFileName(const std::string& name, bool& absolute);

// Windows opens a device for these names in any case and with any extension
// ("con", "NUL.txt", "com1 .log"); such a part never names a file.
bool isReservedDeviceName(const std::string& part);

}  // namespace settings_impl
