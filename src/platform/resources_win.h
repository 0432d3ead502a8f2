// Resources of a module: raw data by name or id and type, and the strings of a
// string table.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/win.h"

class Resource {
  public:
    // A resource named by a numeric id ("#<id>") of `type` in `module` (null: the executable).
    Resource(UINT id, LPCSTR type, HMODULE module = nullptr);
    // A resource named by text.
    Resource(const std::string& name, LPCSTR type, HMODULE module = nullptr);
    virtual ~Resource();

    // Read-only data and its size in bytes; throws TdsError<SysError> "cannot find
    // resource (name='...', type='...')" or "cannot load resource (...)". A string
    // table entry is the string's UTF-16 text, not NUL-terminated.
    const void* getPtr(size_t& size) const;

  private:
    HMODULE module_;
    UINT id_;
    bool numeric_;
    std::string name_;  // "#<id>" for a numeric id
    LPCSTR type_;
    std::string typeText_;
};

// One string of a module's string table.
class StringResource : public Resource {
  public:
    explicit StringResource(UINT id, HMODULE module = nullptr);

    // The string in the ANSI code page, or `defaultValue` (after an ERROR record)
    // when the module has no such string.
    std::string string(const std::string& defaultValue = std::string()) const;
};
