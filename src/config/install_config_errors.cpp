// How the configuration's errors reach the user: the fixed message of the
// string table for each error code, with its arguments, shown unless silent
// and always logged.
#include "config/install_config_data.h"

#include <cstdio>
#include <string>

#include "foundation/logger.h"
#include "foundation/logit.h"
#include "foundation/tstrings.h"
#include "resources/resource_ids.h"
#include "settings/settings_exception.h"

namespace {

const size_t kMessageBytes = 1024;
const size_t kCaptionBytes = 256;
// Stands in for the line number in a FileAndLine message when the configuration reports no bad
// line.
const char kNoLineNumber[] = "<line number>";

// What a configuration error's message takes as arguments.
enum MessageArguments { NoArgument, OneArgument, FileAndLine, LogOnly };

// One row of the table: an error code, the string-table text for it, and which arguments that text
// is filled with.
struct ConfigErrorMessage {
    int code;
    unsigned messageId;
    MessageArguments arguments;
};

// Rows are searched from the top, so their order carries no meaning, but a code listed twice would
// only ever use its first row.
const ConfigErrorMessage kMessages[] = {
    {settings::kUnexpected, IDS_CONFIG_INTERNAL_ERROR, NoArgument},
    {settings::kNullArgument, IDS_ERROR_INVALID_PARAMETER, LogOnly},
    {settings::kCannotOpen, IDS_CONFIG_CANNOT_OPEN, OneArgument},
    {305, IDS_CONFIG_NO_READ_PERMISSION, OneArgument},
    {settings::kShortWrite, IDS_CONFIG_WRITE_FAILED, NoArgument},
    {settings::kReadError, IDS_CONFIG_READ_ERROR, OneArgument},
    {308, IDS_ERROR_RENAME_MESSAGE, LogOnly},
    {309, IDS_ERROR_REMOVE_MESSAGE, LogOnly},
    {settings::kNameTooLong, IDS_CONFIG_PATH_TOO_LONG, NoArgument},
    {settings::kInvalidName, IDS_CONFIG_PATH_INVALID, NoArgument},
    {settings::kNameNotUtf8, IDS_CONFIG_PATH_NOT_PLAIN_TEXT, NoArgument},
    {settings::kBadLines, IDS_CONFIG_MALFORMED, FileAndLine},
    {settings::kContentNotUtf8, IDS_CONFIG_NOT_PLAIN_TEXT, OneArgument},
    {settings::kFileTooLong, IDS_CONFIG_TOO_LONG, OneArgument},
    {kBadArguments, IDS_CONFIG_BAD_SWITCHES, OneArgument},
};

const ConfigErrorMessage* messageOf(int code) {
    for (const ConfigErrorMessage& m : kMessages) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

}  // namespace

// Reports against the working configuration, which matters only for FileAndLine messages, since
// only they read a line number from it.
bool InstallConfigData::ReportConfigError(int code, const std::string& argument, bool silent) {
    return ReportConfigError(*workingConfig_, code, argument, silent);
}

// Returns true only for code 0 and false for every other code, logged-only ones included, so a
// caller can return the result as its own success flag.
bool InstallConfigData::ReportConfigError(const SettingsConfig& config, int code,
                                          const std::string& argument, bool silent) {
    if (code == 0) return true;
    const ConfigErrorMessage* message = messageOf(code);
    if (message == nullptr) {
        logit(tstrings::format("Unknown Error code %d", code));
        return false;
    }
    const std::string format = host_.loadString(message->messageId, kMessageBytes);
    // These texts are logged as loaded, with no argument put in, and are not shown even when
    // silent is false.
    if (message->arguments == LogOnly) {
        logit(format);
        return false;
    }
    const std::string caption = host_.loadString(IDS_CONFIG_ERROR_CAPTION, kCaptionBytes);
    const std::string first = message->arguments == NoArgument ? "" : host_.toAnsi(argument);
    std::string second;
    if (message->arguments == FileAndLine) {
        // The configuration counts lines from 0 and the reader from 1: 4 is shown as 5, and -1,
        // meaning none, gives the placeholder.
        const int line = config.firstErrorLine();
        second = line >= 0 ? tstrings::toString(line + 1) : kNoLineNumber;
    }
    char text[kMessageBytes];
    // The string table's texts hold at most two "%s"; longer results are cut.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#endif
    // Both strings are always passed, and a text with fewer "%s" ignores the surplus. At most 1023
    // characters and the terminating null fit.
    std::snprintf(text, sizeof text, format.c_str(), first.c_str(), second.c_str());
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    logit(text);
    if (!silent) {
        host_.showError(text, caption);
    }
    return false;
}
