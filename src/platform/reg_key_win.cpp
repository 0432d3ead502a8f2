/*
 * Wraps registry keys in movable objects and turns failed reads and writes into exceptions that
 * name the operation, the value and the cause. A RegKey either owns an opened handle, which it
 * closes, or refers to a predefined root, which it leaves open. A key opened under a parent
 * inherits the parent's 32-bit or 64-bit view, so the root chosen at the start settles the view
 * for the whole path. Typed reads build on queryValue and writes on setValue. open, the delete
 * methods and closeKey return the Windows code instead of throwing.
 */
#include "platform/reg_key_win.h"

#include <cstring>
#include <stdexcept>

#include "foundation/tstrings.h"
#include "platform/handle_closers_win.h"

namespace {

// The constructor masks its `view` with these, so no other access right can slip into the opens
// that add view_.
const REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// Key names are at most 255 characters.
const DWORD kSubkeyNameBufferSize = 256;

// Gives messages such as "open key (SOFTWARE\X) error: 2".
[[noreturn]] void fail(const char* operation, const std::string& name, const std::string& detail) {
    throw std::runtime_error(std::string(operation) + " (" + name + ") error: " + detail);
}

[[noreturn]] void fail(const char* operation, const std::string& name, LONG code) {
    fail(operation, name, tstrings::toString(code));
}

void setValue(HKEY key, const char* operation, const std::string& name, DWORD type,
              const void* data, size_t size) {
    const LONG result = RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                       static_cast<DWORD>(size));
    if (result != ERROR_SUCCESS) {
        fail(operation, name, result);
    }
}

}  // namespace

// Made on first use and shared from then on. It is not owned, so its destructor leaves the
// predefined handle alone.
const RegKey& RegKey::localMachine() {
    static const RegKey root(HKEY_LOCAL_MACHINE, false, 0);
    return root;
}

// The flag has its effect on the keys opened below this root, which take over its view.
const RegKey& RegKey::localMachine32() {
    static const RegKey root(HKEY_LOCAL_MACHINE, false, KEY_WOW64_32KEY);
    return root;
}

const RegKey& RegKey::localMachine64() {
    static const RegKey root(HKEY_LOCAL_MACHINE, false, KEY_WOW64_64KEY);
    return root;
}

const RegKey& RegKey::currentUser() {
    static const RegKey root(HKEY_CURRENT_USER, false, 0);
    return root;
}

const RegKey& RegKey::currentUser32() {
    static const RegKey root(HKEY_CURRENT_USER, false, KEY_WOW64_32KEY);
    return root;
}

const RegKey& RegKey::classesRoot() {
    static const RegKey root(HKEY_CLASSES_ROOT, false, 0);
    return root;
}

const RegKey& RegKey::users() {
    static const RegKey root(HKEY_USERS, false, 0);
    return root;
}

RegKey::RegKey(HKEY handle, bool owned, REGSAM view)
    : handle_(handle), owned_(owned), view_(view & kViewFlags) {}

// `key` is replaced only after the Windows call, so it may already hold another key, which is then
// closed. On failure it ends up empty, and the caller gets the code.
LONG RegKey::open(const RegKey& parent, const std::string& subkey, Mode mode, RegKey& key) {
    HKEY handle = nullptr;
    LONG result;
    if (mode == CreateForWrite) {
        // Creates the key when it is missing and opens it when it exists.
        result =
            RegCreateKeyExA(parent.handle_, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE | parent.view_, nullptr, &handle, nullptr);
    } else {
        // OpenToSetValues asks for the one right to set values, so it can succeed where reading is
        // denied; queries on such a key then fail.
        const REGSAM access = mode == OpenForWrite      ? KEY_READ | KEY_WRITE
                              : mode == OpenToSetValues ? KEY_SET_VALUE
                                                        : KEY_READ;
        result = RegOpenKeyExA(parent.handle_, subkey.c_str(), 0, access | parent.view_, &handle);
    }
    if (result != ERROR_SUCCESS) {
        key = RegKey();
        return result;
    }
    key = RegKey(handle, true, parent.view_);
    return ERROR_SUCCESS;
}

// The members are set before open runs, because its move assignment closes what this object holds
// and reads owned_ to do so.
RegKey::RegKey(const RegKey& parent, const std::string& subkey, Mode mode)
    : handle_(nullptr), owned_(false), view_(parent.view_) {
    const LONG result = open(parent, subkey, mode, *this);
    if (result != ERROR_SUCCESS) {
        fail("open key", subkey, result);
    }
}

RegKey::~RegKey() { close(); }

RegKey::RegKey(RegKey&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_), view_(other.view_) {
    // Leaves the source empty, so that the handle is closed once.
    other.handle_ = nullptr;
    other.owned_ = false;
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    // Without this check, assigning a key to itself would close its handle and lose it.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        owned_ = other.owned_;
        view_ = other.view_;
        other.handle_ = nullptr;
        other.owned_ = false;
    }
    return *this;
}

// May be called repeatedly: the first call clears the handle. Use closeKey where the result of
// closing matters.
void RegKey::close() noexcept {
    if (owned_) {
        closeRegHandle(handle_);
    }
    handle_ = nullptr;
    owned_ = false;
}

// False for every failure to open for reading, so a key that exists but denies access also counts
// as absent.
bool RegKey::exists(const RegKey& parent, const std::string& subkey) {
    RegKey key;
    return open(parent, subkey, OpenForRead, key) == ERROR_SUCCESS;
}

// Returns the bytes as stored, with their type. The first call only asks for the size.
RegKey::Value RegKey::queryValue(const std::string& name) const {
    Value value{REG_NONE, {}};
    DWORD size = 0;
    LONG result = RegQueryValueExA(handle_, name.c_str(), nullptr, &value.type, nullptr, &size);
    // The value may grow between the calls; ask again until it fits.
    while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
        value.data.resize(size);
        // In: the room available. Out: the bytes written or, with ERROR_MORE_DATA, the bytes
        // needed for the next round.
        DWORD got = size;
        result = RegQueryValueExA(handle_, name.c_str(), nullptr, &value.type,
                                  value.data.empty() ? nullptr : value.data.data(), &got);
        if (result == ERROR_SUCCESS) {
            value.data.resize(got);
            return value;
        }
        // Asked for more room yet told no larger size: with 10 bytes tried and 10 reported, the
        // next round tries 266.
        if (result == ERROR_MORE_DATA && got <= size) {
            got = size + 256;  // an inconsistent answer must not stall the loop
        }
        size = got;
    }
    // Reached with errors other than ERROR_MORE_DATA, such as 2 for a value that does not exist.
    fail("query value", name, result);
}

DWORD RegKey::queryDword(const std::string& name) const {
    const Value value = queryValue(name);
    if (value.type != REG_DWORD) {
        fail("query dword value", name, "wrong type");
    }
    // The registry does not enforce four bytes for REG_DWORD, and the memcpy below would read past
    // shorter data.
    if (value.data.size() != sizeof(DWORD)) {
        fail("query dword value", name, "wrong size");
    }
    DWORD result;
    memcpy(&result, value.data.data(), sizeof result);
    return result;
}

// Text of type REG_EXPAND_SZ comes back with its %variables% unexpanded.
std::string RegKey::queryString(const std::string& name) const {
    const Value value = queryValue(name);
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        fail("query string value", name, "wrong type");
    }
    std::string text(value.data.begin(), value.data.end());
    // The registry keeps what the writer passed, so the ending NUL may be absent; one is removed
    // at most.
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

// The default also covers a wrong type or denied access, not only a missing value.
std::string RegKey::queryString(const std::string& name, const std::string& defaultValue) const {
    try {
        return queryString(name);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

std::vector<unsigned char> RegKey::queryBinary(const std::string& name) const {
    Value value = queryValue(name);
    if (value.type != REG_BINARY) {
        fail("query binary value", name, "wrong type");
    }
    // A member of a local is not moved implicitly on return; without std::move the bytes would be
    // copied.
    return std::move(value.data);
}

void RegKey::setDword(const std::string& name, DWORD value) const {
    setValue(handle_, "set dword value", name, REG_DWORD, &value, sizeof value);
}

void RegKey::setString(const std::string& name, const std::string& value) const {
    // The extra byte stores the ending NUL: "abc" is written as 4 bytes.
    setValue(handle_, "set string value", name, REG_SZ, value.c_str(), value.size() + 1);
}

void RegKey::setBinary(const std::string& name, const std::vector<unsigned char>& value) const {
    setValue(handle_, "set binary value", name, REG_BINARY, value.data(), value.size());
}

// Collects the names before returning, so a caller can delete subkeys while going through the
// list. Deleting during the enumeration would shift the indexes.
std::vector<std::string> RegKey::enumSubkeys() const {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[kSubkeyNameBufferSize];
        // Set anew in each round, because the call replaces the capacity with the name's length
        // without its NUL.
        DWORD length = kSubkeyNameBufferSize;
        const LONG result =
            RegEnumKeyExA(handle_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            return names;
        }
        if (result != ERROR_SUCCESS) {
            fail("enum subkeys", "", result);
        }
        names.emplace_back(name, length);
    }
}

// Windows refuses to delete a key that still has subkeys, so those have to go first.
LONG RegKey::deleteSubkey(const std::string& name) const {
    return RegDeleteKeyA(handle_, name.c_str());
}

LONG RegKey::deleteValue(const std::string& name) const {
    return RegDeleteValueA(handle_, name.c_str());
}

// Returns ERROR_SUCCESS for a root or an already closed key. The handle is forgotten even when
// closing fails, so the destructor does not try it again.
LONG RegKey::closeKey() {
    const LONG result = owned_ && handle_ != nullptr ? RegCloseKey(handle_) : ERROR_SUCCESS;
    handle_ = nullptr;
    owned_ = false;
    return result;
}
