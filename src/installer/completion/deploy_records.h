// The records that the installed runtime's deployment library reads and
// fills: a request of eleven little-endian 32-bit integers naming one query,
// and a response that points at an array of 32-byte result entries the caller
// owns. The installer and the test double of the library share these layouts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deploy {

// The query kinds.
enum QueryKind {
    kUserWebTekoStatus = 1,           // is runtime content enabled in browsers
    kUserPreviousDecisionsExist = 2,  // are security prompts hidden
    kClearUserPreviousDecisions = 3,  // restore the hidden prompts
    kResetUserPreviousDecisions = 4,  // keep them hidden, restart the period
};

// The period in days that the restore pane names.
const int32_t kDecisionPeriodDays = 30;

struct Request {
    int32_t size;      // 44
    int32_t fixed4;    // 4
    int32_t zero[3];   // 0, 0, 0
    int32_t fixed2;    // 2
    int32_t query[4];  // 1 at the index of the query kind (kind - 1), else 0
    int32_t value;     // the query's value
};
static_assert(sizeof(Request) == 44, "the request record is 44 bytes");

struct ResultEntry {
    int32_t reserved[7];
    int32_t result;  // 1 yes/done, 0 no/not found, -1 error
};
static_assert(sizeof(ResultEntry) == 32, "a result entry is 32 bytes");
static_assert(offsetof(ResultEntry, result) == 28, "the result sits at offset 28");

struct Response {
    int32_t zero;
    int32_t count;  // number of entries
    int32_t reserved;
    ResultEntry* entries;
};
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(Response) == 16, "the response record is 16 bytes");
static_assert(offsetof(Response, entries) == 12, "the entry pointer sits at offset 12");
#endif

// The request for `kind` (1 to 4) with `value`, laid out field by field on a
// zeroed record; a kind outside 1 to 4 sets no query flag.
Request makeRequest(int kind, int32_t value);

}  // namespace deploy
