// The command line of an action: portable text handling only.
#include "msi/msi_action.h"

namespace msi {
namespace {

const char kBlanks[] = " \t";

std::string trimBlanks(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    // Both searches succeed here: for two blanks, "/norestart" and a tab they give 2 and 11, so 11
    // - 2 + 1 = 10 characters stay.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

namespace {

std::string doubleQuotes(const std::string& value) {
    std::string doubled;
    for (char c : value) {
        doubled += c;
        if (c == '"') {
            doubled += '"';
        }
    }
    return doubled;
}

}  // namespace

std::string quotedPropertyValue(const std::string& value) {
    return "\"" + doubleQuotes(value) + "\"";
}

std::string quotePropertyValue(const std::string& value) {
    // A double quote alone doesn't cause enclosing: a"b becomes a""b.
    if (value.empty() || value.find_first_of(kBlanks) != std::string::npos) {
        return quotedPropertyValue(value);
    }
    return doubleQuotes(value);
}

std::string commandLine(const ActionData& data) {
    const std::string base = trimBlanks(data.commandLine);
    std::string properties;
    for (const auto& property : data.properties) {
        properties += " " + property.first + "=" + quotePropertyValue(property.second);
    }
    // Drops the blank that the loop puts before the first property. No value loses its end,
    // because one that ends in a blank or tab is already enclosed in quotes.
    properties = trimBlanks(properties);
    return base + (!base.empty() && !properties.empty() ? " " : "") + properties;
}

}  // namespace msi
