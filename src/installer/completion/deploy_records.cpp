/*
 * Builds the request record on zeroed memory, so the words not assigned here, unused query flags
 * among them, reach the library as 0.
 */
#include "installer/completion/deploy_records.h"

#include <cstring>

namespace deploy {

Request makeRequest(int kind, int32_t value) {
    Request request;
    std::memset(&request, 0, sizeof(request));
    request.size = static_cast<int32_t>(sizeof(Request));
    request.fixed4 = 4;
    request.fixed2 = 2;
    if (kind >= kUserWebTekoStatus && kind <= kResetUserPreviousDecisions) {
        request.query[kind - 1] = 1;
    }
    request.value = value;
    return request;
}

}  // namespace deploy
