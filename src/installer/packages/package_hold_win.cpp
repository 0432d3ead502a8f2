#include "installer/packages/package_hold_win.h"

bool PackageHold::take(const std::string& path) {
    // No FILE_SHARE_WRITE or FILE_SHARE_DELETE: every later opener that asks for
    // write or delete access fails with a sharing violation while this is open.
    file_.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    path_ = file_.valid() ? path : std::string();
    return file_.valid();
}
