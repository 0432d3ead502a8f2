#include "installer/wizard/gdiplus_win.h"

#include <string>

namespace wizard {
namespace {

struct StartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};
typedef int(WINAPI* StartupFunction)(ULONG_PTR*, const StartupInput*, void*);
typedef void(WINAPI* ShutdownFunction)(ULONG_PTR);

}  // namespace

GdiPlus::GdiPlus() {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    module_ = LoadLibraryW((std::wstring(system) + L"\\gdiplus.dll").c_str());
    if (module_ == nullptr) return;
    auto startup = reinterpret_cast<StartupFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GdiplusStartup")));
    StartupInput input;
    if (startup == nullptr || startup(&token_, &input, nullptr) != 0) token_ = 0;
}

GdiPlus::~GdiPlus() {
    if (auto shutdown = function<ShutdownFunction>("GdiplusShutdown")) shutdown(token_);
    if (module_ != nullptr) FreeLibrary(module_);
}

}  // namespace wizard
