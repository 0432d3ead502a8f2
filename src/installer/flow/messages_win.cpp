/*
 * Looks up string-table texts and shows message boxes, which hold the calling thread until they
 * are answered.
 */
#include "installer/flow/messages_win.h"

#include "platform/resources_win.h"

std::string LoadResourceString(UINT id) { return StringResource(id).string(); }

int ShowMessage(const std::string& text, UINT captionId, UINT type) {
    return MessageBoxA(nullptr, text.c_str(), LoadResourceString(captionId).c_str(), type);
}
