/*
 * Builds the prefix that TdsError puts before an error's text; a null base text counts as empty,
 * but where.function must not be null.
 */
#include "foundation/tds_error.h"

std::string errorLocationMessage(const SourceLocation& where, const char* baseText) {
    std::string message = fileNamePart(where.file);
    message += "(";
    message += std::to_string(where.line);
    message += ") at ";
    message += where.function;
    message += "(): ";
    message += baseText != nullptr ? baseText : "";
    return message;
}
