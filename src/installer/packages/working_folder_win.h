// The folder that the checked packages are used from. The downloads land in the
// user's folders, which the user (and any program of the user's) can change,
// link elsewhere or replace between a check and a use. So every package is
// copied, while its digest is taken, into a folder that this run makes new: its
// name is made for the run, it is created only when nothing of that name
// exists, it is never a link or junction, and its access list (protected, so
// nothing is inherited from above) lets only Administrators and SYSTEM change
// it. It and everything in it go at the end of the run.
#pragma once

#include <string>

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

// The security of the folder, as SDDL text: owned by Administrators (so that
// the owner's implied right to change the access list is no user's), and an
// access list that is protected, gives full control to SYSTEM and
// Administrators only, and is inherited by files and folders made inside.
extern const wchar_t kWorkingFolderAccessList[];

class WorkingFolder {
  public:
    WorkingFolder() = default;
    ~WorkingFolder() { remove(); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // Makes a new folder under the Windows folder's "Temp", where a standard
    // user cannot remove or rename what others made. False (logged, the last
    // error kept) when no such folder could be made.
    bool create();
    // The same under `parent`, with the name `name`; false when anything of
    // that name exists already, the folder cannot be made with its access list,
    // or what was made is not a plain folder.
    bool createAt(const std::string& parent, const std::string& name);

    bool ready() const { return folder_.valid(); }
    const std::string& path() const { return path_; }
    // `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

    // Deletes the files in the folder and the folder itself (files that are
    // still open stay, and so does the folder then).
    void remove();

  private:
    std::string path_;
    UniqueHandle folder_;  // open from its creation, so that it cannot be removed or renamed
};

// Opens the folder `path` without following a reparse point; an invalid handle
// (last error as PlainFolderRefusal gives it) when it is not a plain folder.
UniqueHandle OpenPlainFolder(const std::string& path);

// Why something with these attributes is not a plain folder: ERROR_BAD_PATHNAME
// for a reparse point (a link or junction, whatever it leads to),
// ERROR_DIRECTORY for a file; 0 for a plain folder.
DWORD PlainFolderRefusal(DWORD attributes);
