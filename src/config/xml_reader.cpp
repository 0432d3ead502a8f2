#include "config/xml_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsName(char c) { return isAsciiLetter(c) || c == '_' || c == ':'; }

bool continuesName(char c) {
    return startsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Zeroed C-heap memory; the tree is released with free().
template <class T>
T* allocate() {
    void* p = std::calloc(1, sizeof(T));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(p);
}

char* copyText(const char* begin, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

// One pass, left to right: "&amp;amp;" becomes "&amp;". Numeric references stay.
void decodeEntities(std::string& text) {
    static const struct {
        const char* entity;
        char replacement;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    size_t out = 0;
    size_t in = 0;
    while (in < text.size()) {
        bool replaced = false;
        if (text[in] == '&') {
            for (const auto& e : kEntities) {
                const size_t n = std::strlen(e.entity);
                if (text.compare(in, n, e.entity) == 0) {
                    text[out++] = e.replacement;
                    in += n;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            text[out++] = text[in++];
        }
    }
    text.resize(out);
}

// The scanner and tree builder of one document.
class Reader {
  public:
    explicit Reader(const char* document) : pos_(document) {}

    XmlNode* parseDocument() {
        XmlNode* root = nullptr;
        try {
            nextToken();
            parseNodes(&root);
        } catch (...) {
            freeXml(root);  // the tree is always linked up, so nothing leaks
            throw;
        }
        return root;
    }

  private:
    // Skips blanks, comments, processing instructions and declarations until a
    // pass changes nothing. A declaration stops on its ">", which then reads as
    // a tag close.
    void skipMarkup() {
        for (;;) {
            const char* before = pos_;
            while (isBlank(*pos_)) {
                ++pos_;
            }
            if (startsWith(pos_, "<!--")) {
                const char* end = std::strstr(pos_ + 4, "-->");
                pos_ = end != nullptr ? end + 3 : pos_ + std::strlen(pos_);
            } else if (startsWith(pos_, "<!")) {
                const char* close = std::strchr(pos_ + 2, '>');
                pos_ = close != nullptr ? close : pos_ + std::strlen(pos_);
                declarationClose_ = close;
            }
            if (startsWith(pos_, "<?")) {
                const char* end = std::strstr(pos_ + 2, "?>");
                pos_ = end != nullptr ? end + 2 : pos_ + std::strlen(pos_);
            }
            if (pos_ == before) {
                return;
            }
        }
    }

    void nextToken() {
        skipMarkup();
        tokenText_.clear();
        strayClose_ = false;
        if (*pos_ == '\0') {
            token_ = XmlToken::endOfDocument;
        } else if (*pos_ == '<') {
            token_ = pos_[1] == '/' ? XmlToken::endTag : XmlToken::startTag;
            pos_ += token_ == XmlToken::endTag ? 2 : 1;
            const char* name = pos_;
            if (startsName(*pos_)) {
                ++pos_;
                while (continuesName(*pos_)) {
                    ++pos_;
                }
            }
            tokenText_.assign(name, pos_);
        } else if (*pos_ == '>') {
            token_ = XmlToken::tagClose;
            strayClose_ = pos_ == declarationClose_;
            ++pos_;
        } else if (pos_[0] == '/' && pos_[1] == '>') {
            token_ = XmlToken::emptyClose;
            pos_ += 2;
        } else {
            token_ = XmlToken::text;
            const char* end = std::strchr(pos_, '<');
            if (end == nullptr) {
                end = pos_ + std::strlen(pos_);
            }
            tokenText_.assign(pos_, end);
            decodeEntities(tokenText_);
            pos_ = end;
        }
    }

    // Reads the next attribute of a start tag into `attribute` (name and value
    // allocated); false when the tag has no more. Names without "=" are dropped;
    // values are not decoded.
    bool parseAttribute(XmlAttribute* attribute) {
        for (;;) {
            skipMarkup();
            if (*pos_ == '\0' || *pos_ == '>' || (pos_[0] == '/' && pos_[1] == '>')) {
                return false;
            }
            const char* name = pos_;
            while (*pos_ != '\0' && !isBlank(*pos_) && *pos_ != '=') {
                ++pos_;
            }
            const char* nameEnd = pos_;
            skipMarkup();
            if (*pos_ != '=') {
                continue;
            }
            ++pos_;
            const char* value = pos_;
            const char* valueEnd;
            if (*pos_ == '"') {
                value = ++pos_;
                valueEnd = std::strchr(pos_, '"');
                if (valueEnd == nullptr) {
                    valueEnd = pos_ + std::strlen(pos_);  // runs to the end, which ends the reading
                    pos_ = valueEnd;
                } else {
                    pos_ = valueEnd + 1;
                }
            } else {
                // A ">" does not end an unquoted value.
                while (*pos_ != '\0' && !isBlank(*pos_)) {
                    ++pos_;
                }
                valueEnd = pos_;
            }
            attribute->name = copyText(name, static_cast<size_t>(nameEnd - name));
            attribute->value = copyText(value, static_cast<size_t>(valueEnd - value));
            return true;
        }
    }

    // Builds the sibling lists with an explicit stack of open elements, so that
    // deep nesting and long lists cannot exhaust the call stack. Each new node
    // is linked into the tree before its strings are allocated.
    void parseNodes(XmlNode** first) {
        std::vector<XmlNode**> tails{first};  // where the next node of each open list goes
        for (;;) {
            XmlNode** tail = tails.back();
            bool listEnds = false;
            if (token_ == XmlToken::tagClose && strayClose_) {
                nextToken();  // the ">" of a declaration such as <!DOCTYPE ...>
                continue;
            }
            if (token_ == XmlToken::startTag) {
                XmlNode* element = allocate<XmlNode>();
                *tail = element;
                tails.back() = &element->next;
                element->name = copyText(tokenText_.data(), tokenText_.size());
                for (;;) {
                    XmlAttribute* attribute = allocate<XmlAttribute>();
                    attribute->next = element->attributes;
                    element->attributes = attribute;
                    if (!parseAttribute(attribute)) {
                        element->attributes = attribute->next;
                        std::free(attribute);
                        break;
                    }
                }
                nextToken();
                if (token_ == XmlToken::emptyClose) {
                    nextToken();
                } else if (token_ == XmlToken::tagClose) {
                    nextToken();
                    tails.push_back(&element->children);
                    continue;
                }
            } else if (token_ == XmlToken::text) {
                XmlNode* text = allocate<XmlNode>();
                text->isText = true;
                *tail = text;
                tails.back() = &text->next;
                text->name = copyText(tokenText_.data(), tokenText_.size());
                nextToken();
            } else {
                listEnds = true;  // an end tag ends the children of the enclosing element
            }
            while (listEnds || token_ == XmlToken::endOfDocument) {
                if (tails.size() == 1) {
                    return;
                }
                tails.pop_back();
                // The end tag's name is not compared with the start tag's.
                if (token_ == XmlToken::endTag) {
                    do {
                        nextToken();
                    } while (token_ != XmlToken::tagClose && token_ != XmlToken::endOfDocument);
                    nextToken();
                }
                listEnds = false;
            }
        }
    }

    const char* pos_;
    XmlToken token_ = XmlToken::endOfDocument;
    std::string tokenText_;
    const char* declarationClose_ = nullptr;  // the ">" a declaration stopped on
    bool strayClose_ = false;                 // the current tag close is that ">"
};

}  // namespace

XmlNode* parseXml(const char* document) {
    if (document == nullptr) {
        return nullptr;
    }
    return Reader(document).parseDocument();
}

const XmlNode* findElement(const XmlNode* nodes, const char* name) {
    for (const XmlNode* n = nodes; n != nullptr; n = n->next) {
        if (!n->isText && std::strcmp(n->name, name) == 0) {
            return n;
        }
    }
    return nullptr;
}

const char* findAttribute(const XmlAttribute* attributes, const char* name) {
    for (const XmlAttribute* a = attributes; a != nullptr; a = a->next) {
        if (std::strcmp(a->name, name) == 0) {
            return a->value;
        }
    }
    return nullptr;
}

const char* elementText(const XmlNode* element) {
    if (element == nullptr || element->children == nullptr || !element->children->isText) {
        return nullptr;
    }
    return element->children->name;
}

void freeXml(XmlNode* nodes) {
    // Splices each node's children in front of its next sibling instead of
    // recursing; every list is walked once.
    XmlNode* node = nodes;
    while (node != nullptr) {
        if (node->children != nullptr) {
            XmlNode* last = node->children;
            while (last->next != nullptr) {
                last = last->next;
            }
            last->next = node->next;
            node->next = node->children;
            node->children = nullptr;
        }
        XmlNode* next = node->next;
        XmlAttribute* attribute = node->attributes;
        while (attribute != nullptr) {
            XmlAttribute* following = attribute->next;
            std::free(attribute->name);
            std::free(attribute->value);
            std::free(attribute);
            attribute = following;
        }
        std::free(node->name);
        std::free(node);
        node = next;
    }
}
