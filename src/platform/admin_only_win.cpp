/*
 * Opens, checks, reads and deletes files through handles, so that the object inspected is the
 * object used, and says in words who outside a short list of identifiers could change one. A
 * HeldPath starts at a base folder and goes down one name at a time: a name is opened relative to
 * the last handle, checked through its own handle and only then added to the held ones. Free
 * functions split a text path into names, drive such a walk and pass on its Step, with `why`
 * filled for Refused. Folder handles stay open without delete sharing for as long as the HeldPath
 * lives. The descriptor tests return an empty string when they have no objection.
 */
#include "platform/admin_only_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <memory>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/tstrings.h"
#include "foundation/unlinked_file_win.h"
#include "platform/dll_win.h"

// Every right that changes a file's content, its names, its access list or its owner.
const ACCESS_MASK kFileWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                     DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// P cuts off inheritance from the parent, and OICI hands the entries on to files and folders made
// inside. The mask for everyone, 0x1200a9, has no bit in common with kFileWriteRights:
// FILE_WRITE_DATA, for instance, is 0x2, and 0x1200a9 & 0x2 is 0.
const wchar_t kAdminOnlyFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)";

namespace {

// Entries are compared by identifier, not by membership: a user who belongs to Administrators but
// is named by a personal identifier is still reported as an outside writer.
const wchar_t* const kTrustedSids[] = {
    L"S-1-5-32-544",                                                    // Administrators
    L"S-1-5-18",                                                        // SYSTEM
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};

// A static inside the function is built on first use, so the list does not depend on the order in
// which globals are initialised. isTrusted and trustAlsoForTesting share it without a lock.
std::vector<std::wstring>& trustedForTesting() {
    static std::vector<std::wstring> sids;
    return sids;
}

// For memory that Windows hands out to be released with LocalFree. unique_ptr does not call it for
// a null pointer.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

std::string sidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "an unreadable identifier";
    // The returned string is built before `owned` goes out of scope, so the text is copied before
    // it is freed.
    std::unique_ptr<void, LocalFreer> owned(text);
    return text;
}

bool equalsSidText(PSID sid, const wchar_t* text) {
    PSID other = nullptr;
    // A text that cannot be converted equals nothing, so a malformed entry cannot widen the list.
    if (!ConvertStringSidToSidW(text, &other)) return false;
    std::unique_ptr<void, LocalFreer> owned(other);
    return EqualSid(sid, other) != FALSE;
}

bool isTrusted(PSID sid) {
    for (const wchar_t* text : kTrustedSids) {
        if (equalsSidText(sid, text)) return true;
    }
    for (const std::wstring& text : trustedForTesting()) {
        if (equalsSidText(sid, text.c_str())) return true;
    }
    return false;
}

// The identifier of an allow entry, or null for entries that grant nothing here.
PSID allowedSid(const ACE_HEADER* header) {
    // An inherit-only entry applies to objects created inside, not to the object that carries it.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) return nullptr;
    // Deny entries fall to the default and are ignored, so a right granted to an outsider counts
    // even if a deny entry would take it back. A callback entry shares the plain one's layout up
    // to the identifier; its condition is not evaluated, and it counts as granting. The pointer
    // returned points into the entry and lives no longer than the descriptor.
    switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            return const_cast<DWORD*>(
                &reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->SidStart);
        default:
            return nullptr;
    }
}

// `folder` + "\\" + `name`, where a drive root already ends in "\\".
std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    // "C:\" and "x" must give "C:\x" with one separator, because HeldPath::check compares such
    // paths as text.
    if (!folder.empty() && folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The names between `base` and the end of `path` (the file's last); false when
// `path` is not below `base` or names "." or "..".
bool namesBelow(const std::wstring& base, const std::wstring& path,
                std::vector<std::wstring>& names) {
    // With the base "C:\data\", the path "c:\data/a\b.txt" yields "a" and "b.txt". "C:\database\x"
    // is not below it: the character after the matching length is "b", not a separator.
    std::wstring start = base;
    while (!start.empty() && isSeparator(start.back())) start.pop_back();
    if (start.empty() || path.size() <= start.size() || !isSeparator(path[start.size()]) ||
        lstrcmpiW(path.substr(0, start.size()).c_str(), start.c_str()) != 0) {
        return false;
    }
    names.clear();
    std::wstring name;
    // Runs one step past the last character, so the final name is closed by the same branch as the
    // others. Repeated separators produce no empty names.
    for (size_t i = start.size(); i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i])) {
            name += path[i];
        } else if (!name.empty()) {
            // Refused instead of resolved, since ".." would lead the walk out of the base.
            if (name == L"." || name == L"..") return false;
            names.push_back(name);
            name.clear();
        }
    }
    // A path ending in a separator names no file and is refused, as is one with nothing after the
    // base.
    return !names.empty() && !isSeparator(path.back());
}

typedef NTSTATUS NTAPI NtCreateFileFn(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                      PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef ULONG NTAPI RtlNtStatusToDosErrorFn(NTSTATUS);

const NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);  // STATUS_OBJECT_NAME_COLLISION

// A single name in a folder: no separator, not "." or "..", not empty.
bool isPlainName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        // A colon would address an alternate data stream. A null would become part of the name,
        // because the UNICODE_STRING built later counts characters and does not stop at one.
        if (isSeparator(c) || c == L':' || c == L'\0') return false;
    }
    return true;
}

// Opens `name` inside the open `folder` (NtCreateFile relative to its handle),
// never by a path from the root, whose folders could have been swapped since
// they were entered. `disposition` and `options` are NtCreateFile's. The error
// is the Windows one CreateFileW would have set.
UniqueHandle openInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                          ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR descriptor,
                          DWORD& error) {
    static const DllFunction<NtCreateFileFn> ntCreateFile(systemDll("ntdll"), "NtCreateFile");
    static const DllFunction<RtlNtStatusToDosErrorFn> toDosError(systemDll("ntdll"),
                                                                 "RtlNtStatusToDosError");
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<wchar_t*>(name.c_str());
    // Counted in bytes and without a terminator: a name of three characters has the length 6.
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES object;
    // Passing `folder` as the root makes the name relative to that handle. The descriptor matters
    // only when something is created; null leaves the new object with its default access.
    InitializeObjectAttributes(&object, &objectName, OBJ_CASE_INSENSITIVE, folder, descriptor);
    IO_STATUS_BLOCK status = {};
    HANDLE handle = nullptr;
    // FILE_OPEN_REPARSE_POINT opens a link itself and not its target, which is what lets
    // HeldPath::check see and refuse it. The synchronous option requires SYNCHRONIZE and makes
    // plain ReadFile calls possible on the handle.
    const NTSTATUS result = ntCreateFile(
        &handle, access | SYNCHRONIZE, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    // Error and warning codes of NTSTATUS are negative, so every other value is a success.
    if (result >= 0) {
        error = ERROR_SUCCESS;
        return UniqueHandle(handle);
    }
    // As CreateFileW reports a name that is taken.
    error = result == kNameCollision ? static_cast<DWORD>(ERROR_FILE_EXISTS) : toDosError(result);
    return UniqueHandle();
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// Returns the first objection found, or an empty string. The descriptor must stay alive during the
// call, as owner and entries are read in place.
std::string untrustedWriterReason(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK writeRights) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
        return "has no owner";
    }
    // The owner is tested before any entry because an owner can normally rewrite the access list,
    // whatever rights the list grants.
    if (!isTrusted(owner)) return "owned by " + sidText(owner);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // A missing or null list gives everyone full access. An existing list without entries grants
    // nobody anything, and it passes the loop below without objection.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        return "has no access list (writable by everyone)";
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return "has an unreadable access list";
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        PSID sid = allowedSid(header);
        if (sid == nullptr) continue;
        const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->Mask;
        // One shared bit is enough: an entry for an outsider with only FILE_APPEND_DATA is
        // reported, one with read rights alone is not.
        if ((mask & writeRights) != 0 && !isTrusted(sid)) return "writable by " + sidText(sid);
    }
    return std::string();
}

// The handle needs READ_CONTROL, which HeldPath adds to whatever it opens. A failure to read the
// descriptor is returned as a reason too, so callers refuse what they could not inspect.
std::string untrustedWriterReasonOfObject(HANDLE object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return failedCallText("GetSecurityInfo", error);
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    return untrustedWriterReason(descriptor);
}

// Compares with this one user, not with the list in kTrustedSids, so an object owned by
// Administrators is refused here unless that is the identifier passed in.
std::string notOwnedByReason(PSECURITY_DESCRIPTOR descriptor, PSID user) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
        return "has no owner";
    }
    if (user == nullptr || !EqualSid(owner, user)) return "owned by " + sidText(owner);
    return std::string();
}

std::string notOwnedByThisUserReason(HANDLE object) {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) {
        return failedCallText("OpenProcessToken", GetLastError());
    }
    DWORD size = 0;
    // The first call has no buffer and is expected to fail; it only reports the size needed. If it
    // reports none, the vector still gets one byte, and the second call fails and supplies the
    // error.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size > 0 ? size : 1);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
        return failedCallText("GetTokenInformation", GetLastError());
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, nullptr,
                                        nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return failedCallText("GetSecurityInfo", error);
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    // The user's identifier lies inside the `user` buffer, which therefore has to outlive this
    // call.
    return notOwnedByReason(descriptor, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

// Calls add up until an empty text clears the list. The built-in identifiers are not affected.
void trustAlsoForTesting(const std::string& sidText) {
    if (sidText.empty()) {
        trustedForTesting().clear();
        return;
    }
    trustedForTesting().push_back(std::wstring(sidText.begin(), sidText.end()));
}

// Trailing separators are dropped, but a path of three characters is left alone: "C:" without its
// backslash would mean the current folder of that drive.
HeldPath::HeldPath(const std::wstring& base) : path_(base) {
    while (path_.size() > 3 && (path_.back() == L'\\' || path_.back() == L'/')) path_.pop_back();
    // The base is opened by its path and links in it are followed, so its real location is taken
    // from the handle for later comparisons. Only names below it go through check. If the base
    // cannot be opened, held_ stays empty, which is why enter and open ask valid() before they use
    // held_.back(). Leaving out FILE_SHARE_DELETE keeps others from renaming or deleting the
    // folder while it is held.
    UniqueHandle folder(CreateFileW(path_.c_str(),
                                    FILE_READ_ATTRIBUTES | READ_CONTROL | FILE_TRAVERSE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return;
    finalPath_ = finalPathOf(folder.get());
    held_.push_back(std::move(folder));
}

std::wstring HeldPath::pathOf(const std::wstring& name) const { return joined(path_, name); }

// Works on the opened object alone and changes nothing in the walk. `name` serves for the messages
// and for the expected location. The outcome is Entered or Refused; whether something is missing
// has been settled before.
HeldPath::Step HeldPath::check(const std::wstring& name, HANDLE object, bool adminOnly,
                               std::string& why) const {
    const std::string shown = tstrings::toAnsi(pathOf(name));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(object, &info)) {
        why = shown + ": " + failedCallText("GetFileInformationByHandle", GetLastError());
        return Refused;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = shown + " is a reparse point";
        return Refused;
    }
    // A second name elsewhere would make what is done here happen to that
    // file too (a hard link to anyone's file).
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && info.nNumberOfLinks > 1) {
        why = shown + " has another name (a hard link)";
        return Refused;
    }
    // What was opened must be this name in the folder held, not something a
    // link elsewhere leads to (Wine shows its Unix links only this way).
    if (!finalPath_.empty()) {
        const std::wstring expected = joined(finalPath_, name);
        const std::wstring actual = finalPathOf(object);
        // For a walk standing in C:\data and the name a.txt, the object must report C:\data\a.txt.
        // Case is ignored, as the caller may have written the name differently.
        if (lstrcmpiW(expected.c_str(), actual.c_str()) != 0) {
            why = shown + " leads to " + tstrings::toAnsi(actual);
            return Refused;
        }
    }
    if (adminOnly) {
        const std::string reason = untrustedWriterReasonOfObject(object);
        if (!reason.empty()) {
            why = shown + " " + reason;
            return Refused;
        }
    }
    return Entered;
}

// Goes one folder down. path_, finalPath_ and held_ change together and only at the very end, so
// after Missing or Refused the walk still stands where it was and can be used again.
HeldPath::Step HeldPath::enter(const std::wstring& name, bool create, bool adminOnly,
                               std::string& why, bool protectMade) {
    if (!valid()) {
        why = tstrings::toAnsi(path_) + " cannot be opened";
        return Refused;
    }
    const std::wstring full = pathOf(name);
    if (!isPlainName(name)) {
        why = tstrings::toAnsi(full) + " is not a name in " + tstrings::toAnsi(path_);
        return Refused;
    }
    // READ_CONTROL is there for reading the owner and access list in check, the attribute right
    // for its file information.
    const ACCESS_MASK access = FILE_READ_ATTRIBUTES | READ_CONTROL | FILE_TRAVERSE;
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const ULONG options = FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT;
    UniqueHandle folder;
    DWORD error = ERROR_SUCCESS;
    bool made = false;
    if (create) {
        // Without protectMade this remains null, and the new folder takes its access from its
        // parent.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (protectMade && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                               kAdminOnlyFolderSddl, SDDL_REVISION_1, &descriptor, nullptr)) {
            why = failedCallText("ConvertStringSecurityDescriptorToSecurityDescriptorW",
                                 GetLastError());
            return Refused;
        }
        std::unique_ptr<void, LocalFreer> owned(descriptor);
        // Made only new: whatever is there already is opened and checked below.
        folder = openInFolder(held_.back().get(), name, access, share, FILE_CREATE, options,
                              descriptor, error);
        made = folder.valid();
        // A name already taken is no failure: `made` stays false, and the existing folder is
        // opened below and fully checked.
        if (!made && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            why = tstrings::toAnsi(full) + ": " + failedCallText("CreateDirectoryW", error);
            return Refused;
        }
    }
    if (!made) {
        folder = openInFolder(held_.back().get(), name, access, share, FILE_OPEN, options, nullptr,
                              error);
    }
    if (!folder) {
        // Missing leaves `why` untouched. It can occur even with `create`, if the folder found in
        // the first attempt is gone by the second.
        if (isMissing(error)) return Missing;
        if (error == ERROR_DIRECTORY) {
            why = tstrings::toAnsi(full) + " is not a folder";
        } else {
            why = tstrings::toAnsi(full) + ": " + failedCallText("CreateFileW", error);
        }
        return Refused;
    }
    // A folder made here has the access list it was given.
    const Step step = check(name, folder.get(), adminOnly && !made, why);
    if (step != Entered) return step;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        why = tstrings::toAnsi(full) + " is not a folder";
        return Refused;
    }
    // An unknown location has to stay empty. Joined with a name it would become "\name", and check
    // would then refuse everything further down.
    finalPath_ = finalPath_.empty() ? std::wstring() : joined(finalPath_, name);
    path_ = full;
    // The handles of the upper folders are kept as well, so none of them can be renamed or
    // replaced while the walk goes on below.
    held_.push_back(std::move(folder));
    return Entered;
}

// Opens a file in the current folder without moving the walk. Missing has two meanings: the name
// is absent although it had to exist, or it is taken although CREATE_NEW needs it free; `error`
// tells which. `result` is set only together with Entered.
HeldPath::Step HeldPath::open(const std::wstring& name, DWORD access, DWORD share,
                              DWORD disposition, bool adminOnly, UniqueHandle& result,
                              std::string& why, DWORD& error, SECURITY_ATTRIBUTES* attributes,
                              DWORD flags) const {
    error = ERROR_SUCCESS;
    if (!valid()) {
        why = tstrings::toAnsi(path_) + " cannot be opened";
        return Refused;
    }
    const std::wstring full = pathOf(name);
    if (!isPlainName(name)) {
        why = tstrings::toAnsi(full) + " is not a name in " + tstrings::toAnsi(path_);
        return Refused;
    }
    // The two extra rights are for check, which could not inspect a handle opened with only the
    // caller's access.
    const ACCESS_MASK wanted = access | FILE_READ_ATTRIBUTES | READ_CONTROL;
    // FILE_FLAG_BACKUP_SEMANTICS: a folder of that name will do as well.
    const ULONG options = ((flags & FILE_FLAG_BACKUP_SEMANTICS) != 0 ? FILE_OPEN_FOR_BACKUP_INTENT
                                                                     : FILE_NON_DIRECTORY_FILE) |
                          ((flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 ? FILE_DELETE_ON_CLOSE : 0);
    PSECURITY_DESCRIPTOR descriptor =
        attributes != nullptr ? attributes->lpSecurityDescriptor : nullptr;
    const HANDLE folder = held_.back().get();
    // CREATE_NEW may only create, OPEN_EXISTING and TRUNCATE_EXISTING may only open, and
    // OPEN_ALWAYS and CREATE_ALWAYS may do both.
    const bool mayCreate =
        disposition == CREATE_NEW || disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    const bool mayOpen = disposition != CREATE_NEW;
    // What is there already is opened as it is and checked before anything
    // changes it: a name that turns out to be a link, or a second name of
    // another file, is never truncated through. Only a name that is free is
    // created, and only new.
    UniqueHandle file;
    bool created = false;
    // With OPEN_ALWAYS and a free name, opening fails as missing and the file is created. If
    // someone else creates it in between, creation fails with ERROR_FILE_EXISTS and the second
    // round opens that file. Two rounds are the limit, so a name that keeps appearing and
    // vanishing cannot hold the loop.
    for (int attempt = 0; attempt < 2 && !file; ++attempt) {
        if (mayOpen) {
            file = openInFolder(folder, name, wanted, share, FILE_OPEN, options, nullptr, error);
            if (file || !isMissing(error) || !mayCreate) break;
        }
        file = openInFolder(folder, name, wanted, share, FILE_CREATE, options, descriptor, error);
        created = file.valid();
        // Taken in the meantime: open what is there now.
        if (file || error != ERROR_FILE_EXISTS || !mayOpen) break;
    }
    if (!file) {
        if (isMissing(error) || error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return Missing;
        }
        why = tstrings::toAnsi(full) + ": " + failedCallText("CreateFileW", error);
        return Refused;
    }
    const Step step = check(name, file.get(), adminOnly, why);
    if (step != Entered) return step;
    // Truncation waits until check has passed; a file created here is empty already. SetEndOfFile
    // cuts at the current position, hence the move to the start, and it needs write access from
    // the caller.
    if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) ||
            !SetEndOfFile(file.get())) {
            error = GetLastError();
            why = tstrings::toAnsi(full) + ": " + failedCallText("SetEndOfFile", error);
            return Refused;
        }
    }
    result = std::move(file);
    return Entered;
}

// For the base C:\data and the path C:\data\a\b.txt this enters "a" and opens "b.txt". Folders on
// the way are not created, whatever the disposition. Their handles are released on return, while
// the file's own handle lives on in `result`.
HeldPath::Step openBelow(const std::string& base, const std::string& path, DWORD access,
                         DWORD share, DWORD disposition, UniqueHandle& result, std::string& why,
                         DWORD& error, DWORD flags, bool adminOnly) {
    error = ERROR_SUCCESS;
    std::vector<std::wstring> names;
    if (!namesBelow(tstrings::fromAnsi(base), tstrings::fromAnsi(path), names)) {
        why = path + " is not a file below " + base;
        return HeldPath::Refused;
    }
    HeldPath folders(tstrings::fromAnsi(base));
    // The last name is left for open. Writing i + 1 < size avoids subtracting from an unsigned
    // count, and with a single name no folder is entered.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const HeldPath::Step step = folders.enter(names[i], false, adminOnly, why);
        if (step != HeldPath::Entered) return step;
    }
    return folders.open(names.back(), access, share, disposition, adminOnly, result, why, error,
                        nullptr, flags);
}

// `held` is emptied first and filled only on success, so a caller cannot go on with an earlier
// walk after a failure.
HeldPath::Step enterAdminOnlyFolder(const std::string& folder, std::unique_ptr<HeldPath>& held,
                                    std::string& why) {
    held.reset();
    std::wstring path = tstrings::fromAnsi(folder);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    // Only a full path with a drive letter is accepted; "\\server\share" and relative paths fail
    // this test.
    const bool onDrive =
        path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    std::vector<std::wstring> names;
    if (!onDrive || (path.size() > 3 && !namesBelow(path.substr(0, 3), path, names))) {
        why = folder + " is no folder on a drive";
        return HeldPath::Refused;
    }
    std::unique_ptr<HeldPath> walk(new HeldPath(path.substr(0, 3)));
    for (const std::wstring& name : names) {
        // Nothing is created here, and each folder below the drive root must pass the access test,
        // so one that outsiders can write to stops the walk.
        const HeldPath::Step step = walk->enter(name, false, true, why);
        if (step != HeldPath::Entered) return step;
    }
    // For "C:\" there are no names and no enter has run, so this is the only place where an
    // unopened root is noticed.
    if (!walk->valid()) {
        why = folder + " cannot be opened";
        return HeldPath::Refused;
    }
    held = std::move(walk);
    return HeldPath::Entered;
}

bool deleteThroughHandle(HANDLE file, std::string& why) {
    typedef BOOL WINAPI SetFileInformationByHandleFn(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID,
                                                     DWORD);
    return guarded(TDS_CATCH_SITE, false, [&] {
        // Windows XP cannot delete through a handle: there the file stays.
        static const DllFunction<SetFileInformationByHandleFn> setInformation(
            systemDll("kernel32"), "SetFileInformationByHandle");
        // This only marks the file, which disappears once its handles are closed. The handle must
        // have been opened with DELETE access.
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (!setInformation.available() ||
            !setInformation(file, FileDispositionInfo, &disposition, sizeof disposition)) {
            why = failedCallText("SetFileInformationByHandle", GetLastError());
            return false;
        }
        return true;
    });
}

// The file that was checked is the one deleted, since no path is resolved again between the two. A
// missing file is passed on as Missing, so the caller can tell it from a refusal. `file` closes on
// return, which lets the marked file go.
HeldPath::Step deleteBelow(const std::string& base, const std::string& path, std::string& why) {
    UniqueHandle file;
    DWORD error = ERROR_SUCCESS;
    const HeldPath::Step step =
        openBelow(base, path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, file, why, error);
    if (step != HeldPath::Entered) return step;
    std::string reason;
    // A failure may come back without a text of its own, and `why` must still say something then.
    if (!deleteThroughHandle(file.get(), reason)) {
        why =
            reason.empty() ? path + " cannot be deleted through its handle" : path + ": " + reason;
        return HeldPath::Refused;
    }
    return HeldPath::Entered;
}

// Reads from the handle's current position, so a handle already read from has to be set back to
// the start first. A file over `limit` is refused before `bytes` is touched; an empty file
// succeeds with an empty result.
bool readHeldFile(HANDLE file, size_t limit, std::string& bytes) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > limit) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        // ReadFile may deliver less than asked for, hence the loop. Zero bytes before the expected
        // end mean that the file has become shorter, and that counts as a failure; `bytes` is then
        // incomplete and must not be used.
        if (!ReadFile(file, &bytes[done], static_cast<DWORD>(bytes.size() - done), &read,
                      nullptr) ||
            read == 0) {
            return false;
        }
        done += read;
    }
    return true;
}
