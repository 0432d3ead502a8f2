/*
 * Opens the runtime's deployment library and turns its one export into yes/no answers about the
 * user's state. The constructor holds the bin folder and both library files, loads the C library
 * and then the deployment library, and looks up the export last. The four yes/no methods go
 * through QueryDeployForUserStatus, which builds a request, lets the library fill one result entry
 * and hands back the number in it. Once unload has run, queries answer -1, so a batch must be
 * finished before it.
 */
#include "installer/completion/deploy_lib_loader_win.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/logit.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "platform/admin_only_win.h"
#include "platform/scoped_handle_win.h"

namespace {

// Indexed by kind - 1, so the order must follow the query kinds: kind 3 logs the third text.
const char* const kQueryNames[] = {
    "RegisterDeployEx: query userWebTekoStatus",
    "RegisterDeployEx: query userPreviousDecisionsExist",
    "RegisterDeployEx: query clearUserPreviousDecisions",
    "RegisterDeployEx: query resetUserPreviousDecisions",
};

const char kNotAdministratorsAlone[] = "The runtime's libraries are not administrators' alone";

// The runtime's libraries import others from their own folder: each is loaded
// with its folder and the system folder as the only places to look.
std::optional<Dll> loadFromRuntimeFolder(const std::string& path) {
    try {
        return Dll::loadFromItsFolder(tstrings::fromAnsi(path));
    } catch (const std::exception&) {
        return std::nullopt;  // the caller reports what matters
    }
}

// The reason goes to the log only; the exception carries the same fixed text whatever was refused.
[[noreturn]] void refuse(const std::string& why) {
    LOG_WARNING("The deployment queries are skipped: " << why);
    throw DeployLibLoader::DeployLibLoaderError(kNotAdministratorsAlone);
}

// `name` in the held bin folder, opened for reading with read sharing only, so
// that nobody changes, renames or replaces it while it loads: false when it is
// not there; refused when someone other than the administrators could have
// written it.
bool holdRuntimeFile(const HeldPath& bin, const char* name, UniqueHandle& file) {
    std::string why;
    DWORD error = ERROR_SUCCESS;
    const HeldPath::Step step = bin.open(tstrings::fromAnsi(name), GENERIC_READ, FILE_SHARE_READ,
                                         OPEN_EXISTING, true, file, why, error);
    if (step == HeldPath::Refused) refuse(why);
    return step == HeldPath::Entered;
}

[[noreturn]] void fail(const char* message) {
    LOG_ERROR(message);
    throw DeployLibLoader::DeployLibLoaderError(message);
}

}  // namespace

DeployLibLoader::DeployLibLoader(const std::string& home) {
    if (home.empty()) {
        LOG_ERROR("tekoHome is empty. Fail to load deploy lib.");
        throw DeployLibLoaderError("tekoHome is empty. Fail to load deploy lib");
    }
    logit("DeployLibLoader: tekoHome is " + home);
    const std::string runtimePath = home + "\\bin\\msvcr100.dll";
    const std::string deployPath = home + "\\bin\\deploy.dll";
    logit("DeployLib path is " + deployPath);
    // These holders live until the constructor ends, so the folder and files stay held through
    // both loads; a throw releases them as well.
    std::unique_ptr<HeldPath> bin;
    std::string why;
    const HeldPath::Step folders = enterAdminOnlyFolder(home + "\\bin", bin, why);
    if (folders == HeldPath::Refused) refuse(why);
    UniqueHandle runtimeFile;
    UniqueHandle deployFile;
    // A null bin skips both files, which leaves deployLibrary_ empty and ends in the load failure
    // below.
    const bool runtimeThere = bin && holdRuntimeFile(*bin, "msvcr100.dll", runtimeFile);
    // Both files are held before either loads, so a refused deploy.dll means that the C library is
    // not loaded either.
    const bool deployThere = bin && holdRuntimeFile(*bin, "deploy.dll", deployFile);
    // The deployment library needs the runtime's own C library; loading it
    // first by full path keeps the search path out of it.
    if (runtimeThere) runtimeLibrary_ = loadFromRuntimeFolder(runtimePath);
    if (deployThere) deployLibrary_ = loadFromRuntimeFolder(deployPath);
    if (!deployLibrary_) {
        // The destructor does not run for a constructor that throws, so the libraries are let go
        // here, before the error is raised.
        unload();
        fail("Failed to load Deploy library");
    }
    registerDeployEx_ = reinterpret_cast<deploy::RegisterDeployExFn*>(
        deployLibrary_->getProcAddress("RegisterDeployEx"));
    if (registerDeployEx_ == nullptr) {
        unload();
        fail("Failed to GetProcAddress(RegisterDeployEx)");
    }
}

DeployLibLoader::~DeployLibLoader() { unload(); }

// The pointer goes first because it points into the deployment library, and that library goes
// before the C library it imports from. Resetting an empty optional does nothing, so the
// destructor can follow an explicit call.
void DeployLibLoader::unload() {
    registerDeployEx_ = nullptr;
    deployLibrary_.reset();
    runtimeLibrary_.reset();
}

int DeployLibLoader::QueryDeployForUserStatus(int kind, int value) {
    deploy::Request request = deploy::makeRequest(kind, value);
    // The response only points at this entry, so the vector must outlive the call; count tells the
    // library that there is room for one.
    std::vector<deploy::ResultEntry> entries(1);
    std::memset(entries.data(), 0, sizeof(deploy::ResultEntry));
    deploy::Response response;
    std::memset(&response, 0, sizeof(response));
    response.count = 1;
    response.entries = entries.data();
    // Other kinds have no text and would index outside the array; they are still sent, with no
    // query flag set.
    if (kind >= 1 && kind <= 4) logit(kQueryNames[kind - 1]);
    if (registerDeployEx_ == nullptr) {
        LOG_ERROR("RegisterDeployEx call failed");
        return -1;
    }
    logit("Calling RegisterDeployEx...");
    if (registerDeployEx_(&request, &response) == 0) {
        LOG_ERROR("RegisterDeployEx call failed");
        return -1;
    }
    const int result = entries[0].result;
    logit(
        tstrings::format("RegisterDeployEx call returned query_res = %d ( 1 - yes/ok, 0 - "
                         "no/(not found), -1 - error during execution)",
                         result));
    return result;
}

// Only an answer of 0 counts as disabled. A failed query gives -1 and so reads as not disabled.
bool DeployLibLoader::isTekoPluginDisabled() {
    const bool disabled = QueryDeployForUserStatus(deploy::kUserWebTekoStatus, 0) == 0;
    LogResult(disabled, "isTekoPluginDisabled");
    return disabled;
}

// Here the answer must be exactly 1, so 0 (none found) and -1 (error) both become false.
bool DeployLibLoader::isPreviousSecurityDecisionsExist() {
    const bool exist = QueryDeployForUserStatus(deploy::kUserPreviousDecisionsExist,
                                                deploy::kDecisionPeriodDays) == 1;
    LogResult(exist, "isPreviousSecurityDecisionsExist");
    return exist;
}

bool DeployLibLoader::doClearUserPreviousDecisions() {
    const bool done = QueryDeployForUserStatus(deploy::kClearUserPreviousDecisions,
                                               deploy::kDecisionPeriodDays) == 1;
    LogResult(done, "doClearUserPreviousDecisions");
    return done;
}

bool DeployLibLoader::doResetUserPreviousDecisions() {
    const bool done = QueryDeployForUserStatus(deploy::kResetUserPreviousDecisions, 0) == 1;
    LogResult(done, "doResetUserPreviousDecisions");
    return done;
}

// The wording follows the boolean, not the call: isTekoPluginDisabled logs "succeed" when content
// is off and "return false" when the query failed.
void DeployLibLoader::LogResult(bool ok, const char* name) {
    logit(std::string("DeployLibLoader::") + name + (ok ? "() succeed" : "() return false"));
}
