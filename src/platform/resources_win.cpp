#include "platform/resources_win.h"

#include "foundation/log_exception.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"

namespace {

bool isStringTable(LPCSTR type) { return type == RT_STRING; }

std::string typeText(LPCSTR type) {
    if (IS_INTRESOURCE(type)) {
        return "#" + tstrings::toString(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(type)));
    }
    return type;
}

}  // namespace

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

const void* Resource::getPtr(size_t& size) const {
    const std::string what = " (name='" + name_ + "', type='" + typeText_ + "')";
    LPCSTR name =
        numeric_ ? MAKEINTRESOURCEA(isStringTable(type_) ? id_ / 16 + 1 : id_) : name_.c_str();
    HRSRC found = FindResourceA(module_, name, type_);
    if (found == nullptr) {
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&FindResourceA),
                           "cannot find resource" + what, code));
    }
    if (isStringTable(type_)) {
        // A zero buffer length makes LoadStringW point into the resource itself.
        const wchar_t* text = nullptr;
        const int length = LoadStringW(module_, id_, reinterpret_cast<LPWSTR>(&text), 0);
        if (length <= 0 || text == nullptr) {
            // The block exists but holds no string of this id.
            const DWORD code = GetLastError() != 0 ? GetLastError() : ERROR_RESOURCE_NAME_NOT_FOUND;
            TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadStringW),
                               "cannot find resource" + what, code));
        }
        size = static_cast<size_t>(length) * sizeof(wchar_t);
        return text;
    }
    size = SizeofResource(module_, found);
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        const DWORD code = GetLastError();
        TDS_THROW(SysError(reinterpret_cast<const void*>(&LoadResource),
                           "cannot load resource" + what, code));
    }
    return data;
}

StringResource::StringResource(UINT id, HMODULE module) : Resource(id, RT_STRING, module) {}

std::string StringResource::string(const std::string& defaultValue) const {
    try {
        size_t size = 0;
        const wchar_t* text = static_cast<const wchar_t*>(getPtr(size));
        return tstrings::toAnsi(std::wstring(text, size / sizeof(wchar_t)));
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    } catch (...) {
        logUnknownException(TDS_HERE);
    }
    return defaultValue;
}
