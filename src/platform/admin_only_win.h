// Files and folders that only administrators can have written. The installer
// runs elevated, and any standard user can create folders under the common
// application data folder before it does: what it finds there counts only when
// its owner and everyone who may write it are Administrators, SYSTEM or
// TrustedInstaller. Paths there are walked one folder at a time, never through
// a link or junction, and each folder is held open (without delete sharing)
// so that none can be renamed or replaced while it is used.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

// Why an object with `descriptor` could have been written by someone else:
// "owned by S-...", "writable by S-..." or "has no access list (writable by
// everyone)"; empty when nobody else could have. Allow entries that apply to
// the object itself count (inherit-only ones do not); deny entries are not
// weighed against them, so they never make an object trusted.
// `writeRights` are the rights that count as writing: for files and folders
// those that change content, names, access list or owner.
extern const ACCESS_MASK kFileWriteRights;
std::string untrustedWriterReason(PSECURITY_DESCRIPTOR descriptor,
                                  ACCESS_MASK writeRights = kFileWriteRights);

// untrustedWriterReason of an open object's owner and access list (the handle
// needs READ_CONTROL); a descriptor that cannot be read is a reason too.
std::string untrustedWriterReasonOfObject(HANDLE object);

// Why the owner of `descriptor` is not `user`: "owned by S-..." (or "has no
// owner"); empty when it is.
std::string notOwnedByReason(PSECURITY_DESCRIPTOR descriptor, PSID user);

// notOwnedByReason of an open object (the handle needs READ_CONTROL) and this
// process's user: a file that this user's own programs made. A descriptor or
// token that cannot be read is a reason too.
std::string notOwnedByThisUserReason(HANDLE object);

// The access list of folders the installer creates there: protected from the
// parent's entries, full access for SYSTEM and Administrators, read and
// execute for everyone (inherited by what is created inside).
extern const wchar_t kAdminOnlyFolderSddl[];

// Test builds of the installer, whose files under Wine all belong to the Wine
// user, add that user's identifier ("S-1-5-21-0-0-0-1000") to the trusted ones;
// an empty text takes every such addition back.
void trustAlsoForTesting(const std::string& sidText);

// A folder path below a base folder, opened one part at a time.
class HeldPath {
  public:
    enum Step { Entered, Missing, Refused };

    // Opens `base` (the common application data folder, say), which is not
    // itself checked. valid() tells whether that worked.
    // A drive root is given as "C:\\".
    explicit HeldPath(const std::wstring& base);
    bool valid() const { return !held_.empty(); }
    // The full path of the folder entered last.
    const std::wstring& path() const { return path_; }
    // `name` in the folder entered last.
    std::wstring pathOf(const std::wstring& name) const;
    HANDLE folder() const { return held_.empty() ? nullptr : held_.back().get(); }

    // Enters folder `name` of the current one (a single name, opened relative
    // to the current folder's handle). A link, junction or other
    // reparse point there, a file, or (with `adminOnly`) a folder found there
    // that someone else could have written, is Refused with `why`. With
    // `create`, a missing folder is made with kAdminOnlyFolderSddl (and needs
    // no other check), otherwise it is Missing. With `protectMade` false (the
    // user's own folders) a folder made here takes its parent's inheritable
    // entries instead.
    Step enter(const std::wstring& name, bool create, bool adminOnly, std::string& why,
               bool protectMade = true);

    // Opens `name` in the current folder with CreateFileW's `access`, `share`
    // and `disposition`, relative to the folder's handle (never by its path
    // again) and not through a reparse point (Refused with `why`); Missing
    // when it does not exist (or, for CREATE_NEW, already does: `error` says
    // which). A file with a second name (a hard link) is Refused, and so, with
    // `adminOnly`, is an object someone else could have written. Nothing is
    // truncated or created before those checks: CREATE_ALWAYS and
    // TRUNCATE_EXISTING empty an existing file only once it has passed them,
    // and a free name is made only new.
    // A file it creates gets `attributes` (null: the folder's inheritable entries).
    // `flags` are CreateFileW's FILE_FLAG_* beyond FILE_FLAG_OPEN_REPARSE_POINT.
    Step open(const std::wstring& name, DWORD access, DWORD share, DWORD disposition,
              bool adminOnly, UniqueHandle& result, std::string& why, DWORD& error,
              SECURITY_ATTRIBUTES* attributes = nullptr, DWORD flags = 0) const;

  private:
    Step check(const std::wstring& name, HANDLE object, bool adminOnly, std::string& why) const;

    std::vector<UniqueHandle> held_;
    std::wstring path_;
    std::wstring finalPath_;
};

// Files in the user's own folders (the download folders, the temporary
// folder), any of which a program of that user can turn into a link: `path`
// lies below `base`, a folder the system names, taken as it is. Every folder
// between them is entered as by HeldPath::enter (none is created), and the
// file is opened as by HeldPath::open, both with `adminOnly`. A path that is
// not below `base`, or that names "." or "..", is Refused.
HeldPath::Step openBelow(const std::string& base, const std::string& path, DWORD access,
                         DWORD share, DWORD disposition, UniqueHandle& result, std::string& why,
                         DWORD& error, DWORD flags = 0, bool adminOnly = false);

// A folder whoever may write can be anyone's: `folder` (a path on a drive,
// "X:\\...") entered one folder at a time from the drive's root, each with
// `adminOnly` (the root itself is not asked), and held in `held`. Missing when
// a folder is not there; Refused, with `why`, at one that someone other than
// the administrators could have written or that is a link, and for a path of
// any other form (a share, a relative path, "." or "..").
HeldPath::Step enterAdminOnlyFolder(const std::string& folder, std::unique_ptr<HeldPath>& held,
                                    std::string& why);

// Deletes the open `file` (opened with DELETE access) through its handle, never
// by its name: false when Windows refuses it or cannot (Windows XP), with
// `why` (left empty when the attempt threw, which is logged).
bool deleteThroughHandle(HANDLE file, std::string& why);

// Deletes the file `path` below `base` through a handle opened as openBelow
// opens it, never by its name again: Entered when it was deleted, Missing when
// there is none, Refused (with `why`) otherwise.
HeldPath::Step deleteBelow(const std::string& base, const std::string& path, std::string& why);

// The whole content of an open file, at most `limit` bytes: false when it is
// larger or cannot be read.
bool readHeldFile(HANDLE file, size_t limit, std::string& bytes);
