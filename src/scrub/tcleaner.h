// Removal of out-of-date runtimes: what the cleaner knows about the product
// codes under which the releases registered with Windows Installer.
#pragma once

#include <string>

namespace tscrub {

class TCleaner {
  public:
    enum GuidForm {
        // The code under which a release normally registers.
        PlainGuid,
        // The alternative code tried when the plain one is not registered.
        ScanGuid,
    };

    // The braced product code of release `version` for `bits` 32 or 64. Throws
    // TdsError<std::runtime_error> for releases before 1.4.2 and the parse error
    // of a text that is not a release version.
    static std::string getProductGUID(const std::string& version, int bits, GuidForm form);
};

}  // namespace tscrub
