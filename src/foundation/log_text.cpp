/*
 * Appends a double as short %g text: 0.1f becomes 0.1.
 */
#include "foundation/log_text.h"

#include <cstdio>

LogText& LogText::operator<<(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    text_ += buffer;
    return *this;
}
