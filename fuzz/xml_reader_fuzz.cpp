// Feeds arbitrary bytes to the XML reader as a document: reading never fails,
// every text node is a leaf, lookups work on whatever tree comes out, and the
// tree is freed whole (the leak checker sees the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/xml_reader.h"

namespace {

void walk(const XmlNode* nodes) {
    std::vector<const XmlNode*> pending{nodes};
    while (!pending.empty()) {
        const XmlNode* list = pending.back();
        pending.pop_back();
        for (const XmlNode* n = list; n != nullptr; n = n->next) {
            if (n->name == nullptr) {
                std::abort();
            }
            if (n->isText) {
                if (n->children != nullptr || n->attributes != nullptr || n->name[0] == '\0') {
                    std::abort();
                }
                continue;
            }
            for (const XmlAttribute* a = n->attributes; a != nullptr; a = a->next) {
                if (a->name == nullptr || a->value == nullptr ||
                    findAttribute(n->attributes, a->name) == nullptr) {
                    std::abort();
                }
            }
            if (findElement(list, n->name) == nullptr) {
                std::abort();
            }
            elementText(n);
            pending.push_back(n->children);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a NUL-terminated text, as the callers hand it.
    const std::string document(reinterpret_cast<const char*>(data), size);
    XmlTree tree(parseXml(document.c_str()));
    walk(tree.get());
    return 0;
}
