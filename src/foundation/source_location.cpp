/*
 * Run-time counterparts of the header's compile-time name handling: the signature is respelled
 * first, then the span of the name is cut out of the result.
 */
#include "foundation/source_location.h"

#include <cstring>

std::string qualifiedFunctionName(const char* signature) {
    if (signature == nullptr) {
        return std::string();
    }
    const size_t size = std::strlen(signature);
    // Twice the input is enough: the shortest spelling, "{anonymous}", has 11 characters and its
    // replacement 21.
    std::string respelled(2 * size, '\0');
    const size_t n =
        source_location_detail::respellAnonymousNamespaces(signature, size, &respelled[0]);
    const source_location_detail::NameSpan span =
        source_location_detail::qualifiedNameSpan(respelled.data(), n);
    return respelled.substr(span.start, span.end - span.start);
}
const char* fileNamePart(const char* path) {
    if (path == nullptr) {
        return "";
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            // A trailing separator leaves the name at the terminator, so "dir/" gives "".
            name = p + 1;
        }
    }
    return name;
}
