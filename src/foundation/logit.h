// The driver's own log records: logit.
#pragma once

#include <string>

// Writes `text` to the log at INFO; the driver's notes ("Wrapper exit code: 0").
void logit(const char* text);
void logit(const std::string& text);
