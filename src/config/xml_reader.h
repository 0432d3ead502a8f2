// A minimal, forgiving XML reader for the two small documents that come from
// the distribution server: the installer description and the latest-version
// document. It builds a tree of elements, attributes and text; skips comments,
// declarations and processing instructions; decodes &amp; &lt; &gt; &apos;
// &quot; in text. It never reports an error: malformed input gives a partial
// or odd tree, and callers treat a missing element or attribute as their own
// failure. It does not check well-formedness, does not match end tags, and
// knows no namespaces, character references, CDATA or single-quoted values.
// All text is narrow: the document's bytes as they are.
//
// Every read keeps its state to itself, so documents may be read on several
// threads at once. Nesting depth and sibling count are bounded only by memory:
// neither reading nor freeing recurses.
#pragma once

#include <memory>

// One attribute of an element. The list holds the attributes in the reverse of
// their order in the tag: the last one written comes first.
struct XmlAttribute {
    char* name;
    char* value;
    XmlAttribute* next;
};

// One element or text node; every pointer and string is owned (C heap).
struct XmlNode {
    bool isText;               // true for a text node
    char* name;                // an element's tag name; a text node's text
    XmlNode* next;             // the next sibling, or null
    XmlNode* children;         // the first child, or null (always null for text)
    XmlAttribute* attributes;  // the first attribute, or null (always null for text)
};

// What the reader's scanner recognises at the current position.
enum class XmlToken {
    attributeName = 0,
    startTag = 1,    // "<" and a name
    endTag = 2,      // "</" and a name
    tagClose = 3,    // ">"
    emptyClose = 4,  // "/>"
    text = 5,
    attributeValue = 6,
    endOfDocument = 7,
};

// Reads a NUL-terminated document and returns its list of top-level nodes, or
// null when it holds none. The caller owns the list (freeXml). Throws
// std::bad_alloc when memory runs out; nothing else.
XmlNode* parseXml(const char* document);

// The first element (text nodes skipped) of the sibling list `nodes` whose name
// equals `name` exactly, or null. Pass an element's children to go one level down.
const XmlNode* findElement(const XmlNode* nodes, const char* name);

// The value of the first attribute of the list named `name` exactly, or null.
// With the list reversed, a repeated attribute yields the value written last.
const char* findAttribute(const XmlAttribute* attributes, const char* name);

// The text content of an element: its first child's text when that child is a
// text node, else null.
const char* elementText(const XmlNode* element);

// Releases a node list with its children, attributes and strings; null is fine.
void freeXml(XmlNode* nodes);

struct XmlFree {
    void operator()(XmlNode* nodes) const { freeXml(nodes); }
};
// A parsed document that frees itself.
using XmlTree = std::unique_ptr<XmlNode, XmlFree>;
