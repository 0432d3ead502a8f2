#include "platform/resources_win.h"

#include <atomic>

#include "foundation/log_exception.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"

namespace {

const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::atomic<LANGID> uiLanguage{kEnglish};

bool isStringTable(LPCSTR type) { return type == RT_STRING; }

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
    HRSRC found = anyLanguage ? FindResourceA(module_, name, type_)
                              : FindResourceExA(module_, type_, name, language);
    if (found == nullptr) {
        return nullptr;
    }
    const DWORD dataSize = SizeofResource(module_, found);
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadResource),
                           "cannot load resource (name='" + name_ + "', type='" + typeText_ + "')",
                           code));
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

const DLGTEMPLATE* loadDialogTemplate(UINT dialogId, HMODULE module) {
    size_t size = 0;
    return static_cast<const DLGTEMPLATE*>(Resource(dialogId, RT_DIALOG, module).getPtr(size));
}
