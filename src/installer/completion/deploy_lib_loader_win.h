// DeployLibLoader asks the freshly installed runtime's deployment library
// ("deploy.dll" in the runtime's "bin" folder, loaded after the runtime's C
// library from the same folder, both by full path, their imports looked for
// only there and in the system folder) about the user's browser
// and security-prompt state, and has it restore or keep the hidden prompts.
// One loader serves one batch of queries: build, query, unload.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "foundation/win.h"
#include "installer/completion/deploy_records.h"
#include "platform/dll_win.h"

namespace deploy {
// The library's export RegisterDeployEx (plain C calling convention); non-zero
// when the call was carried out.
typedef int(__cdecl RegisterDeployExFn)(Request* request, Response* response);
}  // namespace deploy

class DeployLibLoader {
  public:
    class DeployLibLoaderError : public std::exception {
      public:
        explicit DeployLibLoaderError(std::string message) : message_(std::move(message)) {}
        const char* what() const noexcept override { return message_.c_str(); }

      private:
        std::string message_;
    };

    // Loads "<home>\bin\msvcr100.dll" (a failure is not checked) and then
    // "<home>\bin\deploy.dll" and finds RegisterDeployEx. Throws
    // DeployLibLoaderError after an ERROR record when home is empty, the
    // library cannot be loaded or lacks the export. The home comes from
    // INSTALLDIR, the Change Folder page or the registry, and a new folder on
    // a second drive may let every user write it: the libraries load only when
    // they and every folder up to the drive's root are administrators' alone
    // (held, read sharing only, while they load); otherwise nothing is loaded
    // and, after a WARNING record, DeployLibLoaderError is thrown.
    explicit DeployLibLoader(const std::string& home);
    // Unloads what is still loaded.
    ~DeployLibLoader();
    DeployLibLoader(const DeployLibLoader&) = delete;
    DeployLibLoader& operator=(const DeployLibLoader&) = delete;

    // Frees the deployment library, then the C library; safe to repeat.
    void unload();

    // Sends query `kind` (1 to 4) with `value`: 1 yes/done, 0 no/not found,
    // -1 error (also when RegisterDeployEx returns zero or is unloaded).
    int QueryDeployForUserStatus(int kind, int value);

    // Runtime content is switched off in browsers (query 1 answers 0).
    bool isTekoPluginDisabled();
    // Security prompts were hidden by the user (query 2 with 30 answers 1).
    bool isPreviousSecurityDecisionsExist();
    // Restores the hidden prompts (query 3 with 30 answers 1).
    bool doClearUserPreviousDecisions();
    // Keeps them hidden and restarts the period (query 4 answers 1).
    bool doResetUserPreviousDecisions();

    // "DeployLibLoader::<name>() succeed" or "... return false" at INFO.
    static void LogResult(bool ok, const char* name);

  private:
    std::optional<Dll> runtimeLibrary_;
    std::optional<Dll> deployLibrary_;
    deploy::RegisterDeployExFn* registerDeployEx_ = nullptr;
};
