#include "foundation/source_location.h"

#include <cstring>

namespace {

const char* const kCompilerAnonymous[] = {"{anonymous}", "(anonymous namespace)"};
const char kAnonymousNamespace[] = "`anonymous-namespace'";

std::string spellAnonymousNamespaces(std::string s) {
    for (const char* spelling : kCompilerAnonymous) {
        const size_t n = std::strlen(spelling);
        for (size_t pos = s.find(spelling); pos != std::string::npos; pos = s.find(spelling, pos)) {
            s.replace(pos, n, kAnonymousNamespace);
            pos += std::strlen(kAnonymousNamespace);
        }
    }
    return s;
}

bool endsWithOperator(const std::string& s, size_t end) {
    static const size_t n = std::strlen("operator");
    return end >= n && s.compare(end - n, n, "operator") == 0;
}

}  // namespace

std::string qualifiedFunctionName(const char* signature) {
    if (signature == nullptr) {
        return std::string();
    }
    const std::string s = spellAnonymousNamespaces(signature);

    // The name ends at the '(' that opens the parameter list: the first one
    // outside template brackets, skipping the one of "operator()".
    size_t end = std::string::npos;
    int angle = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<' && !endsWithOperator(s, i)) {
            ++angle;
        } else if (c == '>' && angle > 0 && !(i > 0 && s[i - 1] == '-')) {
            --angle;
        } else if (c == '(' && angle == 0) {
            if (endsWithOperator(s, i) && i + 1 < s.size() && s[i + 1] == ')') {
                ++i;
                continue;
            }
            end = i;
            break;
        }
    }
    if (end == std::string::npos) {
        end = s.size();
    }

    // It starts after the last blank outside template brackets (the return type
    // ends there), unless that blank belongs to "operator <type>".
    size_t start = 0;
    angle = 0;
    for (size_t i = end; i-- > 0;) {
        const char c = s[i];
        if (c == '>') {
            ++angle;
        } else if (c == '<' && angle > 0) {
            --angle;
        } else if (c == ' ' && angle == 0) {
            if (endsWithOperator(s, i)) {
                continue;
            }
            start = i + 1;
            break;
        }
    }

    return s.substr(start, end - start);
}

const char* fileNamePart(const char* path) {
    if (path == nullptr) {
        return "";
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}
