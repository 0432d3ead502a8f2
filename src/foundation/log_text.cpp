#include "foundation/log_text.h"

#include <cstdint>
#include <cstdio>

LogText& LogText::operator<<(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    text_ += buffer;
    return *this;
}

LogText& LogText::operator<<(const void* pointer) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    text_ += pointer != nullptr ? buffer : "0";
    return *this;
}
