// A checked package is kept open from its check until its last use: open for
// reading and shared with readers only, so that while it is held nobody (not
// even a program that may write the download folder) can write, replace, rename
// or delete it, and what is uncompressed, signature-checked and installed is what
// was checked. Windows Installer, msiexec.exe and WinVerifyTrust only read the
// package and so can still open it.
#pragma once

#include <string>

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

class PackageHold {
  public:
    // Opens `path`; false (the last error kept) when it cannot be held: it is
    // missing, or some other program has it open for writing or deleting.
    bool take(const std::string& path);
    // Closes the file: it may then be deleted or replaced.
    void release() {
        file_.reset();
        path_.clear();
    }
    bool held() const { return file_.valid(); }
    // The file held (empty when none): the only name under which it is used.
    const std::string& path() const { return path_; }
    HANDLE handle() const { return file_.get(); }

  private:
    UniqueHandle file_;
    std::string path_;
};
