// RegData maps the auto-update component's settings to registry values: each
// setting has a location (key), a value name and a storage form, plain or
// encrypted with the Windows data protection API. Two layouts exist: the older
// store (mode 0) keeps every setting as a plain number in the Policy key; the
// newer store (mode 1 and up) keeps them in its "tucheck" subkey, some encrypted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RegKey;

namespace au {

struct ValueDescriptor {
    int location;        // 0 Policy (HKLM), 1 Policy\tucheck (HKLM), 2 Policy (HKCU)
    const char* name;    // the registry value
    int encryptionType;  // 0 REG_DWORD, 1 user-scope DPAPI REG_BINARY, 2 machine-scope DPAPI Base64
                         // REG_SZ
};

extern const ValueDescriptor kFrequency;       // "Frequency"
extern const ValueDescriptor kUpdateSchedule;  // "UpdateSchedule" (hour)
extern const ValueDescriptor kUpdateMin;       // "UpdateMin"
extern const ValueDescriptor kNotifyDownload;  // "NotifyDownload"
extern const ValueDescriptor kNotifyInstall;   // "NotifyInstall"

enum class Scope { User, Machine };

typedef std::vector<unsigned char> Bytes;

// The data protection helpers; failures throw std::runtime_error with the
// system error.
Bytes protect(const Bytes& plain, Scope scope);
Bytes encrypt(std::uint32_t number, Scope scope);  // the number's 4 little-endian bytes
Bytes decrypt(const Bytes& encrypted);
std::string binary2string(const Bytes& bytes);  // Base64 without line breaks
Bytes string2binary(const std::string& text);

class RegData {
  public:
    explicit RegData(int mode);
    ~RegData();
    RegData(const RegData&) = delete;
    RegData& operator=(const RegData&) = delete;

    // Failures (missing key or value, wrong type, failed decryption) are logged
    // and thrown on.
    std::uint32_t getValue(const ValueDescriptor& value);
    // Creates the key when it is missing. Failures are logged and thrown on.
    void setValue(const ValueDescriptor& value, std::uint32_t number);

  private:
    const RegKey& key(int location, bool forWriting);

    int mode;
    // Per location, the key opened for reading and the one opened for writing;
    // each opened on first use.
    std::unique_ptr<RegKey> keys[3][2];
};

}  // namespace au
