#include "platform/resources_win.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/log_exception.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "lzma/lzma_alone_decoder.h"

namespace {

const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::atomic<LANGID> uiLanguage{kEnglish};

bool isStringTable(LPCSTR type) { return type == RT_STRING; }

// The executable's string tables, dialogs and pages are packed (scripts/pack_resources.py):
// their bytes lie one after the other in one LZMA stream, resource 1 of type
// "PACKED", and each is found under a packed type by its own name and language,
// as the offset and size of its bytes in the unpacked stream (two little-endian
// 32-bit numbers).
struct PackedType {
    LPCSTR type;
    LPCSTR packedType;
};
const PackedType kPackedTypes[] = {
    {RT_STRING, "PACKED_STRING"}, {RT_DIALOG, "PACKED_DIALOG"}, {RT_HTML, "PACKED_HTML"}};
const char kPackType[] = "PACKED";
const WORD kPackId = 1;
const size_t kPlaceSize = 8;
// A header that announces more is damaged: the texts of every language and the
// pages take some 300 KB.
const uint64_t kMaxUnpackedBytes = 16u << 20;

LPCSTR packedTypeOf(LPCSTR type) {
    for (const PackedType& packed : kPackedTypes) {
        if (packed.type == type) {
            return packed.packedType;
        }
    }
    return nullptr;
}

bool isExecutable(HMODULE module) {
    return module == nullptr || module == GetModuleHandleW(nullptr);
}

class MemorySource : public lzma::ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    bool read(uint8_t* buffer, size_t size, size_t& got) override {
        got = size < left_ ? size : left_;
        std::memcpy(buffer, data_, got);
        data_ += got;
        left_ -= got;
        return true;
    }

  private:
    const uint8_t* data_;
    size_t left_;
};

// Appends to a vector; the decoder bounds what it writes.
class VectorSink : public lzma::ByteSink {
  public:
    explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
    bool write(const uint8_t* buffer, size_t size) override {
        out_.insert(out_.end(), buffer, buffer + size);
        return true;
    }

  private:
    std::vector<uint8_t>& out_;
};

// The executable's packed stream, unpacked at the first read of a packed
// resource and kept for the life of the process: strings and dialog templates
// are read in place, as from the module. Throws when it cannot be unpacked (a
// later read tries again).
const std::vector<uint8_t>& unpackedResources() {
    static const std::vector<uint8_t> unpacked = [] {
        HMODULE program = GetModuleHandleW(nullptr);
        HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(kPackId), kPackType);
        HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data == nullptr) {
            const DWORD code = GetLastError();
            TDS_THROW(SysError(reinterpret_cast<const void*>(&FindResourceA),
                               "cannot load resource (name='#1', type='PACKED')", code));
        }
        const size_t size = SizeofResource(program, found);
        // The header announces the unpacked size: 5 bytes of properties, then 8 bytes.
        uint64_t announced = 0;
        for (size_t i = 0; i < 8 && 5 + i < size; ++i) {
            announced |= static_cast<uint64_t>(static_cast<const uint8_t*>(data)[5 + i]) << (8 * i);
        }
        std::vector<uint8_t> bytes;
        lzma::DecodeResult result = lzma::DecodeResult::badHeader;
        if (announced <= kMaxUnpackedBytes) {
            bytes.reserve(static_cast<size_t>(announced));
            MemorySource source(static_cast<const uint8_t*>(data), size);
            VectorSink sink(bytes);
            result = lzma::decodeLzmaAlone(source, sink, announced);
        }
        if (result != lzma::DecodeResult::ok || bytes.size() != announced) {
            TDS_THROW(SysError(
                nullptr,
                std::string("cannot unpack the packed resources: ") + lzma::describe(result),
                ERROR_INVALID_DATA));
        }
        return bytes;
    }();
    return unpacked;
}

std::string typeText(LPCSTR type) {
    if (IS_INTRESOURCE(type)) {
        return "#" + tstrings::toString(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(type)));
    }
    return type;
}

// Entry `index` (0 to 15) of a string table block: each entry is its length in
// UTF-16 units followed by that many units.
const wchar_t* blockEntry(const void* block, size_t blockSize, UINT index, size_t& length) {
    const WCHAR* p = static_cast<const WCHAR*>(block);
    const WCHAR* end = p + blockSize / sizeof(WCHAR);
    for (UINT i = 0; p < end; ++i) {
        const size_t n = *p++;
        if (n > static_cast<size_t>(end - p)) {
            break;  // a damaged block: nothing past here is trustworthy
        }
        if (i == index) {
            length = n;
            return p;
        }
        p += n;
    }
    length = 0;
    return nullptr;
}

}  // namespace

void setResourceLanguage(LANGID langId) { uiLanguage.store(langId); }

LANGID resourceLanguage() { return uiLanguage.load(); }

Resource::Resource(UINT id, LPCSTR type, HMODULE module)
    : module_(module),
      id_(id),
      numeric_(true),
      name_("#" + tstrings::toString(id)),
      type_(type),
      typeText_(typeText(type)) {}

Resource::Resource(const std::string& name, LPCSTR type, HMODULE module)
    : module_(module),
      id_(0),
      numeric_(false),
      name_(name),
      type_(type),
      typeText_(typeText(type)) {}

Resource::~Resource() {}

const void* Resource::findIn(LANGID language, bool anyLanguage, size_t& size) const {
    LPCSTR name =
        numeric_ ? MAKEINTRESOURCEA(isStringTable(type_) ? id_ / 16 + 1 : id_) : name_.c_str();
    const auto find = [&](LPCSTR type) {
        return anyLanguage ? FindResourceA(module_, name, type)
                           : FindResourceExA(module_, type, name, language);
    };
    // The executable's own strings and dialogs are found under their packed types.
    const LPCSTR packedType = isExecutable(module_) ? packedTypeOf(type_) : nullptr;
    HRSRC found = packedType != nullptr ? find(packedType) : nullptr;
    const bool packed = found != nullptr;
    if (!packed) {
        found = find(type_);
    }
    if (found == nullptr) {
        return nullptr;
    }
    DWORD dataSize = SizeofResource(module_, found);
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadResource),
                           "cannot load resource (name='" + name_ + "', type='" + typeText_ + "')",
                           code));
    }
    if (packed) {
        uint32_t place[2] = {0, 0};  // offset and size in the unpacked stream
        const std::vector<uint8_t>& unpacked = unpackedResources();
        if (dataSize == kPlaceSize) {
            std::memcpy(place, data, kPlaceSize);
        }
        if (dataSize != kPlaceSize || place[0] > unpacked.size() ||
            place[1] > unpacked.size() - place[0]) {
            TDS_THROW(
                SysError(reinterpret_cast<const void*>(&LoadResource),
                         "cannot load resource (name='" + name_ + "', type='" + typeText_ + "')",
                         ERROR_INVALID_DATA));
        }
        data = unpacked.data() + place[0];
        dataSize = place[1];
    }
    if (!isStringTable(type_)) {
        size = dataSize;
        return data;
    }
    size_t length = 0;
    const wchar_t* text = blockEntry(data, dataSize, id_ % 16, length);
    if (text == nullptr || length == 0) {
        return nullptr;  // the block is there, this string is not
    }
    size = length * sizeof(wchar_t);
    return text;
}

const void* Resource::getPtr(size_t& size) const {
    const LANGID preferred = resourceLanguage();
    const void* data = findIn(preferred, false, size);
    if (data == nullptr && preferred != kEnglish) {
        data = findIn(kEnglish, false, size);
    }
    if (data == nullptr) {
        data = findIn(0, true, size);
    }
    if (data == nullptr) {
        TDS_THROW(SysError(reinterpret_cast<const void*>(&FindResourceExA),
                           "cannot find resource (name='" + name_ + "', type='" + typeText_ + "')",
                           ERROR_RESOURCE_NAME_NOT_FOUND));
    }
    return data;
}

StringResource::StringResource(UINT id, HMODULE module) : Resource(id, RT_STRING, module) {}

std::string StringResource::string(const std::string& defaultValue) const {
    return guarded(TDS_CATCH_SITE, defaultValue, [&] {
        size_t size = 0;
        const wchar_t* text = static_cast<const wchar_t*>(getPtr(size));
        return tstrings::toAnsi(std::wstring(text, size / sizeof(wchar_t)));
    });
}

std::wstring StringResource::wideString(const std::wstring& defaultValue) const {
    return guarded(TDS_CATCH_SITE, defaultValue, [&] {
        size_t size = 0;
        const wchar_t* text = static_cast<const wchar_t*>(getPtr(size));
        return std::wstring(text, size / sizeof(wchar_t));
    });
}

std::string StringResource::stringAsWindowsChooses(size_t bufferBytes) const {
    try {
        size_t size = 0;
        const wchar_t* text = static_cast<const wchar_t*>(findAsWindowsChooses(size));
        if (text == nullptr || bufferBytes == 0) {
            return std::string();
        }
        const std::string ansi = tstrings::toAnsi(std::wstring(text, size / sizeof(wchar_t)));
        size_t length = 0;
        while (length < ansi.size()) {
            const size_t next = length + (IsDBCSLeadByte(static_cast<BYTE>(ansi[length])) ? 2 : 1);
            if (next > bufferBytes - 1) {
                break;
            }
            length = next;
        }
        return ansi.substr(0, length);
    } catch (const std::exception&) {
        return std::string();  // LoadStringA answers nothing either
    }
}

const DLGTEMPLATE* loadDialogTemplate(UINT dialogId, HMODULE module) {
    size_t size = 0;
    return static_cast<const DLGTEMPLATE*>(Resource(dialogId, RT_DIALOG, module).getPtr(size));
}
