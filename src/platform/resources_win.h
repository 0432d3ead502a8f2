// Resources of a module: raw data by name or id and type, the strings of a
// string table and dialog templates, looked up in the process's UI language
// with English as the fallback.
//
// Every read of the program's own resources goes through Resource: the
// executable stores its string tables and dialogs packed (all of them in one
// LZMA stream, each under its own name and language only as the place of its
// bytes there; scripts/pack_resources.py), and Resource finds each one as
// Windows finds a resource and hands out its unpacked bytes. A resource type
// packed later needs no change to its readers.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/win.h"

// The language that the process shows its own resources in (default 1033,
// English). Set once when the UI language is known; read from any thread.
void setResourceLanguage(LANGID langId);
LANGID resourceLanguage();

class Resource {
  public:
    // A resource named by a numeric id ("#<id>") of `type` in `module` (null: the executable).
    Resource(UINT id, LPCSTR type, HMODULE module = nullptr);
    // A resource named by text.
    Resource(const std::string& name, LPCSTR type, HMODULE module = nullptr);
    virtual ~Resource();

    // Read-only data and its size in bytes, in the first language that has it of:
    // resourceLanguage(), English (1033), and the module's own choice (a system
    // library may carry only its system's language). Throws TdsError<SysError>
    // "cannot find resource (name='...', type='...')" or "cannot load resource (...)".
    // A string table entry is the string's UTF-16 text, not NUL-terminated; an
    // empty entry counts as missing in that language. A packed resource that
    // cannot be unpacked throws "cannot load resource (...)" as well.
    const void* getPtr(size_t& size) const;

    // The data in the language that Windows itself chooses for the module, as
    // FindResource and LoadString find it, or null when the module has none there.
    const void* findAsWindowsChooses(size_t& size) const { return findIn(0, true, size); }

  private:
    // The data of the resource in `language` (0: the module's own choice), or
    // null when the module has none there; throws when it cannot be loaded.
    const void* findIn(LANGID language, bool anyLanguage, size_t& size) const;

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
    // The string as UTF-16, or `defaultValue` (after an ERROR record) when the
    // module has no such string.
    std::wstring wideString(const std::wstring& defaultValue = std::wstring()) const;
    // The string as LoadStringA reads it into a buffer of `bufferBytes`: in the
    // language that Windows chooses for the module, in the ANSI code page, cut to
    // at most `bufferBytes` - 1 bytes (never inside a character); empty, with no
    // record, when the module has no such string.
    std::string stringAsWindowsChooses(size_t bufferBytes) const;
};

// The dialog template `dialogId` of `module` (null: the executable) in
// resourceLanguage(), else in English (as Resource::getPtr finds it); throws
// TdsError<SysError> when there is none. The template lives as long as the module.
const DLGTEMPLATE* loadDialogTemplate(UINT dialogId, HMODULE module = nullptr);
