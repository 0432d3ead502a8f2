/*
 * Stores 32-bit settings in the registry as plain numbers, encrypted bytes or encrypted Base64
 * text. getValue and setValue map a descriptor to a key and a storage form, fall back to the older
 * layout in mode 0, and take the open key from key(), which caches it. Writing runs through
 * encrypt, protect and, for text, binary2string; reading undoes these steps in reverse and ends in
 * numberOf. The helpers throw on failure, and the two RegData methods log and rethrow.
 */
#include "au/reg_data_win.h"

#include "foundation/win.h"

#include <wincrypt.h>

#include <stdexcept>

#include "foundation/logger.h"
#include "platform/reg_key_win.h"

namespace au {
namespace {

const char kPolicyKey[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy";
const char kNewerStoreKey[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy\\tucheck";

// Must run right after the failed call, before another system call replaces the thread's last
// error.
std::string sysErrorText() {
    return std::to_string(static_cast<unsigned long long>(GetLastError()));
}

// Output of the data protection calls, released with LocalFree.
struct BlobOwner {
    DATA_BLOB blob = {0, nullptr};
    ~BlobOwner() {
        if (blob.pbData != nullptr) {
            LocalFree(blob.pbData);
        }
    }
    // Copies the data, so the result outlives the buffer that the destructor frees.
    Bytes bytes() const { return Bytes(blob.pbData, blob.pbData + blob.cbData); }
};

// Inverse of encrypt(): the bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300. The size check comes
// first because the bytes are then read by index.
std::uint32_t numberOf(const Bytes& plain) {
    if (plain.size() != 4) {
        throw std::runtime_error("decrypted data has wrong size");
    }
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after a shift by 24.
    return static_cast<std::uint32_t>(plain[0]) | (static_cast<std::uint32_t>(plain[1]) << 8) |
           (static_cast<std::uint32_t>(plain[2]) << 16) |
           (static_cast<std::uint32_t>(plain[3]) << 24);
}

}  // namespace

// In mode 0 this is read as location 0, form 0: a plain number in the Policy key. From mode 1 on
// it is Base64 text in the subkey.
const ValueDescriptor kFrequency = {1, "Frequency", 2};
const ValueDescriptor kUpdateSchedule = {1, "UpdateSchedule", 2};
const ValueDescriptor kUpdateMin = {1, "UpdateMin", 2};
const ValueDescriptor kNotifyDownload = {1, "NotifyDownload", 0};
const ValueDescriptor kNotifyInstall = {1, "NotifyInstall", 0};

Bytes protect(const Bytes& plain, Scope scope) {
    DATA_BLOB in = {static_cast<DWORD>(plain.size()), const_cast<BYTE*>(plain.data())};
    BlobOwner out;
    // A prompt would block a process that has no user to answer it; with this flag the call fails
    // instead.
    DWORD flags = CRYPTPROTECT_UI_FORBIDDEN;
    // User-scope data can be decrypted only by the same user, machine-scope data by any user of
    // this computer.
    if (scope == Scope::Machine) {
        flags |= CRYPTPROTECT_LOCAL_MACHINE;
    }
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, flags, &out.blob)) {
        throw std::runtime_error("encryption failed, sysError=" + sysErrorText());
    }
    return out.bytes();
}

Bytes encrypt(std::uint32_t number, Scope scope) {
    const Bytes plain = {
        static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
        static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    return protect(plain, scope);
}

// Needs no scope, because the encrypted data itself records which one protect() used.
Bytes decrypt(const Bytes& encrypted) {
    DATA_BLOB in = {static_cast<DWORD>(encrypted.size()), const_cast<BYTE*>(encrypted.data())};
    BlobOwner out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out.blob)) {
        throw std::runtime_error("decryption failed, sysError=" + sysErrorText());
    }
    return out.bytes();
}

std::string binary2string(const Bytes& bytes) {
    if (bytes.empty()) {
        return std::string();
    }
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // The first call only asks for the length, terminator included: 3 bytes encode to 4
    // characters, so it gives 5.
    DWORD length = 0;
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr,
                              &length)) {
        throw std::runtime_error("binary2string (phase1) failed, sysError=" + sysErrorText());
    }
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, &text[0],
                              &length)) {
        throw std::runtime_error("binary2string (phase2) failed, sysError=" + sysErrorText());
    }
    text.resize(length);  // the second call reports the length without the terminator
    return text;
}

Bytes string2binary(const std::string& text) {
    if (text.empty()) {
        return Bytes();
    }
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              nullptr, &size, nullptr, nullptr)) {
        throw std::runtime_error("string2binary (phase1) failed, sysError=" + sysErrorText());
    }
    // `size` goes into the second call as the buffer's capacity and comes back as the number of
    // bytes written.
    Bytes bytes(size);
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              bytes.data(), &size, nullptr, nullptr)) {
        throw std::runtime_error("string2binary (phase2) failed, sysError=" + sysErrorText());
    }
    bytes.resize(size);
    return bytes;
}

RegData::RegData(int storeMode) : mode(storeMode) {}

// Defined here, where RegKey is a complete type, as unique_ptr needs to delete the keys.
RegData::~RegData() = default;

const RegKey& RegData::key(int location, bool forWriting) {
    if (location < 0 || location > 2) {
        throw std::logic_error("unknown reg location");
    }
    // If opening throws, the slot stays empty and the next call tries again. A filled slot is not
    // replaced, so the returned reference lasts as long as this object.
    std::unique_ptr<RegKey>& slot = keys[location][forWriting ? 1 : 0];
    if (!slot) {
        const RegKey::Mode openMode = forWriting ? RegKey::CreateForWrite : RegKey::OpenForRead;
        switch (location) {
            case 0:
                slot.reset(new RegKey(RegKey::localMachine32(), kPolicyKey, openMode));
                break;
            case 1:
                slot.reset(new RegKey(RegKey::localMachine32(), kNewerStoreKey, openMode));
                break;
            default:
                slot.reset(new RegKey(RegKey::currentUser32(), kPolicyKey, openMode));
                break;
        }
    }
    return *slot;
}

std::uint32_t RegData::getValue(const ValueDescriptor& value) {
    try {
        // The older store has neither the subkey nor encrypted values.
        const int location = mode < 1 && value.location == 1 ? 0 : value.location;
        // Only type 2 falls back to a plain number; type 1 and location 2 are used unchanged in
        // mode 0 too.
        const int form = mode < 1 && value.encryptionType == 2 ? 0 : value.encryptionType;
        const RegKey& regKey = key(location, false);
        switch (form) {
            case 0:
                return regKey.queryDword(value.name);
            case 1:
                return numberOf(decrypt(regKey.queryBinary(value.name)));
            case 2:
                return numberOf(decrypt(string2binary(regKey.queryString(value.name))));
            default:
                throw std::logic_error("unknown encryptionType");
        }
    } catch (const std::exception& e) {
        LOG_ERROR("getValue(DWORD) failed: " << e.what());
        throw;
    }
}

// The mapping and the forms must mirror getValue, or a value written here could not be read back.
void RegData::setValue(const ValueDescriptor& value, std::uint32_t number) {
    try {
        const int location = mode < 1 && value.location == 1 ? 0 : value.location;
        const int form = mode < 1 && value.encryptionType == 2 ? 0 : value.encryptionType;
        const RegKey& regKey = key(location, true);
        switch (form) {
            case 0:
                regKey.setDword(value.name, number);
                break;
            case 1:
                regKey.setBinary(value.name, encrypt(number, Scope::User));
                break;
            case 2:
                regKey.setString(value.name, binary2string(encrypt(number, Scope::Machine)));
                break;
            default:
                throw std::logic_error("unknown encryptionType");
        }
    } catch (const std::exception& e) {
        LOG_ERROR("setValue(DWORD) failed: " << e.what());
        throw;
    }
}

}  // namespace au
