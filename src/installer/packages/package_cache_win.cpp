/*
 * Puts checked packages into a lasting cache folder and takes them out again. keep enters the
 * folder, clears the name, copies the held package into a new file and takes a hold on that copy;
 * a failed step skips the later ones, and the caller's hold changes only at the very end. forget
 * deletes a package only if its hold points into this cache. The entered folder is remembered in
 * folder_, so forget does nothing before a successful entry.
 */
#include "installer/packages/package_cache_win.h"

#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/packages/package_integrity_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"

namespace {

// The folders between the common application data folder and `folder`.
std::vector<std::wstring> partsBelow(const std::string& base, const std::string& folder) {
    // Empty parts are skipped: with base "C:\ProgramData", the rest "\Corvane\Teko" gives
    // "Corvane" and "Teko".
    std::vector<std::wstring> parts;
    const std::string rest = folder.substr(base.size());
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) parts.push_back(tstrings::fromAnsi(rest.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

}  // namespace

PackageCache::PackageCache() = default;
PackageCache::~PackageCache() = default;

std::string PackageCache::folder() {
    return joinPath(getPatchCache(SysInfo::isNative64BitProcess() ? 64 : 32),
                    product::kRuntimeVersion);
}

bool PackageCache::enterFolder(std::string& why) {
    if (folder_) return true;
    const std::string base = SysInfo::getCommonAppDataDir();
    const std::string folder = PackageCache::folder();
    // Must come before partsBelow, which cuts off base.size() characters without looking at them.
    // The comparison is case-sensitive.
    if (folder.compare(0, base.size(), base) != 0) {
        why = folder + " is not below " + base;
        return false;
    }
    // Moved into folder_ only after every part was entered, so a failed attempt leaves it null and
    // the next call starts afresh.
    std::unique_ptr<HeldPath> held(new HeldPath(tstrings::fromAnsi(base)));
    for (const std::wstring& part : partsBelow(base, folder)) {
        if (held->enter(part, true, true, why) != HeldPath::Entered) return false;
    }
    folder_ = std::move(held);
    return true;
}

bool PackageCache::keep(PackageHold& hold) {
    std::string why;
    const std::wstring name = tstrings::fromAnsi(fileName(hold.path()));
    UniqueHandle earlier;
    UniqueHandle output;
    DWORD error = ERROR_SUCCESS;
    bool kept = hold.held() && enterFolder(why);
    // What an earlier run kept under this name makes room, deleted through its handle.
    const HeldPath::Step found =
        kept ? folder_->open(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, true, earlier, why, error)
             : HeldPath::Refused;
    kept = kept && found != HeldPath::Refused &&
           (found == HeldPath::Missing || deleteThroughHandle(earlier.get(), why));
    // The deleted file can keep its name until this handle closes, and CREATE_NEW below needs the
    // name free.
    earlier.reset();
    kept = kept && folder_->open(name, GENERIC_WRITE | DELETE, 0, CREATE_NEW, true, output, why,
                                 error) == HeldPath::Entered;
    std::string digest;
    if (kept && !copyHeldInto(hold, output.get(), digest)) {
        why = "the package cannot be copied";
        // The partial copy is deleted while its handle is still open, so the name cannot lead to
        // another file.
        deleteThroughHandle(output.get(), why);
        kept = false;
    }
    // Closed before the hold is taken: take does not share write or delete access, so it would
    // fail while this handle is open.
    output.reset();
    PackageHold cached;
    // A separate hold keeps the caller's one untouched if this fails.
    kept = kept && cached.take(tstrings::toAnsi(folder_->pathOf(name)));
    if (!kept) {
        LOG_WARNING("The package " << hold.path() << " is installed from where it is, not from "
                                   << folder() << ": " << why);
        return false;
    }
    hold = std::move(cached);
    LOG_INFO("The package is installed from " << hold.path());
    return true;
}

void PackageCache::forget(PackageHold& hold) {
    if (!folder_ || !hold.held()) return;
    const std::wstring name = tstrings::fromAnsi(fileName(hold.path()));
    // When keep failed, the hold still names the working copy, which must stay.
    if (tstrings::fromAnsi(hold.path()) != folder_->pathOf(name)) return;  // not kept here
    // Released first, because the hold denies delete access to every other opener, this one
    // included.
    hold.release();
    UniqueHandle file;
    std::string why;
    DWORD error = ERROR_SUCCESS;
    if (folder_->open(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      OPEN_EXISTING, true, file, why, error) != HeldPath::Entered ||
        !deleteThroughHandle(file.get(), why)) {
        LOG_WARNING("The cached package " << tstrings::toAnsi(folder_->pathOf(name))
                                          << " stays: " << why);
    }
}
