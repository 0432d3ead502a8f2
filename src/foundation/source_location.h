// Where an error was raised or a log record was written: source file, qualified
// function name and line. Built at the call site by TDS_HERE from constants: the
// compiler takes the function's signature apart when it compiles the call site,
// so the program carries the qualified name alone and builds nothing at run time.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

struct SourceLocation {
    const char* file;  // source path as the compiler gives it ("installer/flow/main_flow_win.cpp")
    const char* function;  // qualified name, for example "ipc::Thread::join"
    int line;
};

// Turns a compiler signature ("std::string tstrings::format(const char*, ...)")
// into the qualified function name ("tstrings::format"). An anonymous namespace
// is written "`anonymous-namespace'" so records read the same from every compiler.
std::string qualifiedFunctionName(const char* signature);

// The text after the last '\' or '/' of a path; the whole path when it has none.
const char* fileNamePart(const char* path);

namespace source_location_detail {

// The two ways compilers spell an anonymous namespace in a signature, and ours.
constexpr const char* kCompilerAnonymous[] = {"{anonymous}", "(anonymous namespace)"};
constexpr char kAnonymousNamespace[] = "`anonymous-namespace'";

constexpr size_t textLength(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Whether `text` (of `size` characters) holds `part` at `pos`.
constexpr bool holdsAt(const char* text, size_t size, size_t pos, const char* part) {
    const size_t n = textLength(part);
    if (pos > size || size - pos < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (text[pos + i] != part[i]) return false;
    }
    return true;
}

// Copies the `size` characters of `signature` to `out`, every compiler spelling of an
// anonymous namespace as ours; `out` holds 2 * size characters (ours is at most twice as
// long as a spelling). Answers the number of characters written.
constexpr size_t respellAnonymousNamespaces(const char* signature, size_t size, char* out) {
    size_t written = 0;
    for (size_t i = 0; i < size;) {
        bool respelled = false;
        for (const char* spelling : kCompilerAnonymous) {
            if (holdsAt(signature, size, i, spelling)) {
                for (const char* c = kAnonymousNamespace; *c != '\0'; ++c) out[written++] = *c;
                i += textLength(spelling);
                respelled = true;
                break;
            }
        }
        if (!respelled) out[written++] = signature[i++];
    }
    return written;
}

// Whether the `end` characters of `text` end with "operator".
constexpr bool endsWithOperator(const char* text, size_t end) {
    return end >= 8 && holdsAt(text, end, end - 8, "operator");
}

struct NameSpan {
    size_t start;
    size_t end;
};

// Where the qualified name lies in a signature (anonymous namespaces respelled).
constexpr NameSpan qualifiedNameSpan(const char* s, size_t size) {
    // The name ends at the '(' that opens the parameter list: the first one
    // outside template brackets, skipping the one of "operator()".
    size_t end = size;
    int angle = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = s[i];
        if (c == '<' && !endsWithOperator(s, i)) {
            ++angle;
        } else if (c == '>' && angle > 0 && !(i > 0 && s[i - 1] == '-')) {
            --angle;
        } else if (c == '(' && angle == 0) {
            if (endsWithOperator(s, i) && i + 1 < size && s[i + 1] == ')') {
                ++i;
                continue;
            }
            end = i;
            break;
        }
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
            if (endsWithOperator(s, i)) continue;
            start = i + 1;
            break;
        }
    }
    return NameSpan{start, end};
}

// The size (with its NUL) of the qualified name of a signature the compiler gave.
template <size_t SignatureSize>
constexpr size_t qualifiedNameSize(const char (&signature)[SignatureSize]) {
    char respelled[2 * SignatureSize] = {};
    const size_t n = respellAnonymousNamespaces(signature, SignatureSize - 1, respelled);
    const NameSpan span = qualifiedNameSpan(respelled, n);
    return span.end - span.start + 1;
}

// The qualified name of a signature, taken apart by the compiler (TDS_FUNCTION_NAME).
template <size_t Size>
struct FunctionName {
    template <size_t SignatureSize>
    constexpr explicit FunctionName(const char (&signature)[SignatureSize]) : text{} {
        char respelled[2 * SignatureSize] = {};
        const size_t n = respellAnonymousNamespaces(signature, SignatureSize - 1, respelled);
        const NameSpan span = qualifiedNameSpan(respelled, n);
        for (size_t i = 0; i + 1 < Size; ++i) text[i] = respelled[span.start + i];
    }
    char text[Size];
};

// One array for each name, shared by every call site that names it.
template <char... C>
struct InternedName {
    // Byte-aligned: the compiler would align a longer array to 32 bytes.
    alignas(1) static constexpr char text[sizeof...(C) + 1] = {C..., '\0'};
};

// The interned copy of the name that `Site::name()` holds.
template <class Site, size_t... I>
constexpr const char* internedName(std::index_sequence<I...>) {
    return InternedName<Site::name().text[I]...>::text;
}

}  // namespace source_location_detail

// The qualified name of the enclosing function, a constant: the compiler keeps the
// name, once for all the call sites that name it, and drops the signature it was
// taken from.
#define TDS_FUNCTION_NAME                                                     \
    (__extension__({                                                          \
        static constexpr ::source_location_detail::FunctionName<              \
            ::source_location_detail::qualifiedNameSize(__PRETTY_FUNCTION__)> \
            tdsFunctionName_(__PRETTY_FUNCTION__);                            \
        struct TdsCallSite_ {                                                 \
            static constexpr const auto& name() { return tdsFunctionName_; }  \
        };                                                                    \
        ::source_location_detail::internedName<TdsCallSite_>(                 \
            std::make_index_sequence<sizeof(tdsFunctionName_.text) - 1>());   \
    }))

#define TDS_HERE (SourceLocation{__FILE__, TDS_FUNCTION_NAME, __LINE__})
