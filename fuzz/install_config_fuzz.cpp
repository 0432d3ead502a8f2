// Feeds arbitrary bytes to the settings reader with the installer's own rules
// (its validator and key mapper) through the operation table, and, split at NUL
// bytes, to the installer's configuration as command-line arguments. The table
// answers with a code of a text load and never throws; every key read is one
// of the installer's, in the table's spelling; the configuration's loading
// answers with a code and never throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/install_config_data.h"
#include "config/install_config_keys.h"
#include "config/install_config_rules.h"
#include "settings/settings_exception.h"

namespace {

class QuietHost : public InstallConfigHost {
  public:
    std::string loadString(unsigned, size_t) override { return "%s %s"; }
    void showError(const std::string&, const std::string&) override {}
    bool canOpenForRead(const std::string&) override { return false; }
    std::string toAnsi(const std::string& utf8) override { return utf8; }
    int readRuntimeConfigFile(const std::string&, std::string&) override {
        return settings::kCannotOpen;
    }
};

bool isKnownKey(const char* key) {
    const InstallConfigKey* keys = installConfigKeys();
    for (size_t i = 0; i < kInstallConfigKeyCount; ++i) {
        if (std::strcmp(keys[i].name, key) == 0) return true;
    }
    return false;
}

struct CheckKeys {
    const settings_api* api;
    bool allowKeysWithoutValue;
    static void visit(settings_context* context, int count, int index, const char* key,
                      void* user) {
        const CheckKeys* self = static_cast<const CheckKeys*>(user);
        if (index < 0 || index >= count) std::abort();
        const char* text = nullptr;
        int number = 0;
        const int hasText = self->api->getString(context, key, &text);
        // A key with a value passed the validator, which knows only the table's keys.
        if (hasText == 0 && !isKnownKey(key)) std::abort();
        if (hasText != 0 && !self->allowKeysWithoutValue) std::abort();
        self->api->getInt(context, key, &number);
        self->api->getBool(context, key, &number);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InstallConfigRules rules;
    static QuietHost host;
    if (size == 0) return 0;
    const unsigned options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const settings_api& api = rules.api();

    const int allow = (options & 1) ? 1 : 0;
    settings_context* context = api.createContext();
    if (context == nullptr) std::abort();
    const int code = api.loadText(context, text.c_str(), rules.validator(), rules.keyMapper(),
                                  (options & 2) ? 0 : 1, allow);
    if (code != 0 && code != 313 && code != 314) std::abort();
    CheckKeys check{&api, allow != 0};
    if (api.forEachKey(context, &CheckKeys::visit, &check) != 0) std::abort();
    api.destroyContext(context);

    if (options & 4) {
        // The same bytes as command-line arguments; no file of these names exists.
        std::vector<std::string> arguments(1, "tinstall.exe");
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\0', start);
            if (end == std::string::npos) end = text.size();
            arguments.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        InstallConfigData config(host, "C:\\fuzz-none\\teko.settings.cfg");
        const int loaded = config.LoadConfigSettings(arguments);
        if (loaded == 0) {
            config.IsSilent();
            for (int i = 0; i < kBoolKeyCount; ++i) {
                try {
                    config.IsEnabled(static_cast<BoolKey>(i));
                } catch (const settings::Exception&) {
                }
            }
        }
    }
    return 0;
}
