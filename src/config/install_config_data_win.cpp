#include "config/install_config_data_win.h"

#include <shellapi.h>

#include <memory>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/unique_handle_win.h"
#include "settings/settings_exception.h"

std::string WinInstallConfigHost::loadString(unsigned id, size_t maxBytes) {
    std::vector<char> buffer(maxBytes + 1, '\0');
    const int length = LoadStringA(module_, id, buffer.data(), static_cast<int>(maxBytes));
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

void WinInstallConfigHost::showError(const std::string& text, const std::string& caption) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
}

bool WinInstallConfigHost::canOpenForRead(const std::string& ansiPath) {
    UniqueHandle file(CreateFileA(ansiPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

std::string WinInstallConfigHost::toAnsi(const std::string& utf8) {
    return tstrings::utf8ToAnsi(utf8);
}

namespace {

struct LocalFreer {
    void operator()(LPWSTR* list) const { LocalFree(list); }
};

}  // namespace

int InstallConfigData::LoadCommandLine(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    if (commandLine != nullptr && *commandLine != L'\0') {
        int count = 0;
        LPWSTR* split = CommandLineToArgvW(commandLine, &count);
        if (split == nullptr) {
            LOG_ERROR(tstrings::format("%s failed with %s", "CommandLineToArgvW",
                                       systemErrorText(GetLastError()).c_str()));
            return settings::kUnexpected;
        }
        std::unique_ptr<LPWSTR, LocalFreer> owner(split);
        try {
            for (int i = 0; i < count; ++i) {
                arguments.push_back(tstrings::toUtf8(split[i]));
            }
        } catch (const std::exception& e) {
            logException(e, TDS_HERE);
            return settings::kUnexpected;
        }
    }
    return LoadConfigSettings(arguments);
}
