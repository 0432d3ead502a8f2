// The runtimes (TRE) and development kits (TDK) installed on the machine, as
// their installations registered them, and what the installer asks of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/teko_version.h"

struct InstalledRuntime {
    bool isTre;        // a runtime; false for a development kit
    int arch;          // 32 or 64: the registry view it was found in
    const char* kind;  // "tre" or "tdk"
    TekoVersion version;
    std::string home;  // "TekoHome" as read
    bool isStatic;     // every development kit; a runtime installed in mode "S"
};

// The entry with the highest version; of equal versions the 32-bit one.
std::optional<InstalledRuntime> latestInstalled(const std::vector<InstalledRuntime>& list);
// The first entry of the release `versionText` names (its build is ignored).
// Throws the parse error of a text that is not a runtime version.
std::optional<InstalledRuntime> findInstalled(const std::vector<InstalledRuntime>& list,
                                              const std::string& versionText);

#if defined(_WIN32)
namespace TekoEnvironment {

// What detect looks for.
enum DetectFlags {
    DetectTre = 0x01,
    DetectTdk = 0x02,
    Detect32BitView = 0x10,
    Detect64BitView = 0x20,
};

// The registered installations: 32-bit runtimes, 32-bit kits, 64-bit runtimes,
// 64-bit kits (as `flags` ask), each group in the registry's order. The 64-bit
// view is searched only on 64-bit Windows. A broken registration is logged and
// left out.
std::vector<InstalledRuntime> detect(int flags);
// The runtimes of one view; `arch` 32 or 64, else TdsError<std::runtime_error>
// "unexpected arch: <arch>".
std::vector<InstalledRuntime> installedTre(int arch);

}  // namespace TekoEnvironment

// The home folder of the runtime release this installer carries, from the
// process's own registry view, without a trailing backslash (which is also
// taken out of the registry). `size` is the buffer's size in bytes and becomes
// the length written with its NUL. False after an INFO record when not found.
bool FindTekoHome(char* buffer, unsigned long* size);

// Switches the installed runtime's dynamic baseline off by writing its
// "lib\deployment.properties"; never touches an existing file.
bool disableDynamicBaselining();
#endif
