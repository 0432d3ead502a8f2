// RegKey: an open registry key with typed reads and writes. A key remembers the
// registry view (KEY_WOW64_32KEY or KEY_WOW64_64KEY) of the root it was opened
// under and passes it on to every key opened below it, so code that names its
// view once reads the same view all the way down.
//
// Every failure throws a plain std::runtime_error
// "<operation> (<name>) error: <detail>", detail being the Windows error code in
// decimal, "wrong type" or "wrong size"; RegKey::open opens without throwing,
// for the many places where a missing key is no error. Every registry key the
// program opens is opened as a RegKey; calls that need a raw handle (values
// read into the fixed buffers of the driver) take handle().
#pragma once

#include <string>
#include <vector>

#include "foundation/win.h"

class RegKey {
  public:
    enum Mode {
        // RegOpenKeyExA with KEY_READ.
        OpenForRead = 0,
        // RegCreateKeyExA (non-volatile) with KEY_READ and KEY_WRITE: created when missing.
        CreateForWrite = 1,
        // RegOpenKeyExA with KEY_READ and KEY_WRITE: never created.
        OpenForWrite = 2,
        // RegOpenKeyExA with KEY_SET_VALUE alone: values set or deleted, nothing read.
        OpenToSetValues = 3,
    };

    struct Value {
        DWORD type;
        std::vector<unsigned char> data;
    };

    // Roots; process-wide and never closed.
    static const RegKey& localMachine();    // HKEY_LOCAL_MACHINE, default view
    static const RegKey& localMachine32();  // HKEY_LOCAL_MACHINE, 32-bit view
    static const RegKey& localMachine64();  // HKEY_LOCAL_MACHINE, 64-bit view
    static const RegKey& currentUser();     // HKEY_CURRENT_USER, default view
    static const RegKey& currentUser32();   // HKEY_CURRENT_USER, 32-bit view
    static const RegKey& users();           // HKEY_USERS, default view
    static const RegKey& classesRoot();     // HKEY_CLASSES_ROOT, default view

    // No key: handle() is null until a key is moved in (RegKey::open).
    RegKey() : handle_(nullptr), owned_(false), view_(0) {}
    // Opens `subkey` of `parent` in the parent's view; "open key" errors.
    RegKey(const RegKey& parent, const std::string& subkey, Mode mode = OpenForRead);
    // The same without throwing: ERROR_SUCCESS with the key in `key`, or the
    // Windows error code with `key` holding no key.
    static LONG open(const RegKey& parent, const std::string& subkey, Mode mode, RegKey& key);
    // Wraps a handle; `owned` handles are closed by the destructor.
    RegKey(HKEY handle, bool owned, REGSAM view);
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Whether `subkey` can be opened for reading; never throws for a missing key.
    static bool exists(const RegKey& parent, const std::string& subkey);

    HKEY handle() const { return handle_; }
    bool valid() const { return handle_ != nullptr; }
    REGSAM view() const { return view_; }

    // The raw value, its buffer grown until the whole value fits.
    Value queryValue(const std::string& name) const;
    // REG_DWORD of exactly 4 bytes.
    DWORD queryDword(const std::string& name) const;
    // REG_SZ or REG_EXPAND_SZ, not expanded, with one terminating NUL removed.
    std::string queryString(const std::string& name) const;
    // As above, but any failure gives `defaultValue`.
    std::string queryString(const std::string& name, const std::string& defaultValue) const;
    // REG_BINARY.
    std::vector<unsigned char> queryBinary(const std::string& name) const;

    void setDword(const std::string& name, DWORD value) const;
    // Stored as REG_SZ with its terminating NUL.
    void setString(const std::string& name, const std::string& value) const;
    void setBinary(const std::string& name, const std::vector<unsigned char>& value) const;

    // Names of the direct subkeys in the registry's order.
    std::vector<std::string> enumSubkeys() const;

    // RegDeleteKeyA and RegDeleteValueA: the Windows error code, never a throw.
    LONG deleteSubkey(const std::string& name) const;
    LONG deleteValue(const std::string& name) const;
    // Closes the key now and holds none: what RegCloseKey answered
    // (ERROR_SUCCESS for no key or a root, which is never closed).
    LONG closeKey();

  private:
    void close() noexcept;

    HKEY handle_;
    bool owned_;
    REGSAM view_;
};
