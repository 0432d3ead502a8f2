#include "config/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tree as compact text: element  name[attr=value ...]{children}, text  "text";
// attributes in list order (the last written first).
std::string dump(const XmlNode* nodes) {
    std::string out;
    for (const XmlNode* n = nodes; n != nullptr; n = n->next) {
        if (!out.empty()) {
            out += ' ';
        }
        if (n->isText) {
            EXPECT_EQ(nullptr, n->children);
            EXPECT_EQ(nullptr, n->attributes);
            out += '"' + std::string(n->name) + '"';
            continue;
        }
        out += n->name;
        if (n->attributes != nullptr) {
            out += '[';
            for (const XmlAttribute* a = n->attributes; a != nullptr; a = a->next) {
                out += std::string(a->name) + '=' + a->value + (a->next != nullptr ? " " : "");
            }
            out += ']';
        }
        if (n->children != nullptr) {
            out += '{' + dump(n->children) + '}';
        }
    }
    return out;
}

std::string parsed(const char* document) {
    XmlTree tree(parseXml(document));
    return dump(tree.get());
}

TEST(XmlReader, ReadsTheDocumentsTree) {
    const struct {
        const char* document;
        const char* tree;
    } cases[] = {
        {"<a/>", "a"},
        {"<a></a>", "a"},
        {"<a>t</a>", "a{\"t\"}"},
        {"<a><b/>text<c/></a>", "a{b \"text\" c}"},
        {"<r>\r\n\t<a x=\"1\" y=\"two words\">v</a>\n <b/></r>", "r{a[y=two words x=1]{\"v\"} b}"},
        {"<a/><b/>", "a b"},
        {"top<a/>", "\"top\" a"},
        // Leading blanks of a text are skipped, trailing ones kept.
        {"<v>  1.8.0 </v>", "v{\"1.8.0 \"}"},
        // Entities in text, one pass left to right; numeric references stay.
        {"<a>&lt;b&gt; &amp;amp;</a>", "a{\"<b> &amp;\"}"},
        {"<a>&apos;&quot;&#38;&bogus; &</a>", "a{\"'\"&#38;&bogus; &\"}"},
        // Attribute values are not decoded.
        {"<a x=\"&amp;\"/>", "a[x=&amp;]"},
        // Bytes beyond ASCII are kept as they are.
        {"<a n=\"\xc3\xa9\">\xe4\xb8\xad</a>", "a[n=\xc3\xa9]{\"\xe4\xb8\xad\"}"},
        // Names: letters, "_" and ":" start one; digits, "-" and "." go on.
        {"<xml:lang-x.1_/>", "xml:lang-x.1_"},
        {"<teko-update><information xml:lang=\"en\"/></teko-update>",
         "teko-update{information[xml:lang=en]}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tree, parsed(c.document)) << c.document;
    }
}

TEST(XmlReader, SkipsCommentsDeclarationsAndProcessingInstructions) {
    const struct {
        const char* document;
        const char* tree;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!-- c --><r/>", "r"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a -->\n<!-- b --> <?pi x?>\n<r>t</r>",
         "r{\"t\"}"},
        {"<r><!-- inside --><a/><!----></r>", "r{a}"},
        {"<r>x<!-- c -->y</r>", "r{\"x\" \"y\"}"},
        // A declaration's ">" is left over as a tag close that the tree ignores.
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r>t</r>", "r{\"t\"}"},
        {"<r><!ELEMENT x><a/></r>", "r{a}"},
        // Comments and instructions without an end run to the end of the text.
        {"<r/><!-- never closed <a/>", "r"},
        {"<r/><? never closed <a/>", "r"},
        {"<r/><!never closed", "r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tree, parsed(c.document)) << c.document;
    }
}

TEST(XmlReader, ForgivesMalformedInputAsDescribed) {
    const struct {
        const char* document;
        const char* tree;
    } cases[] = {
        // End tags are not matched with start tags.
        {"<a>x</b>", "a{\"x\"}"},
        {"<a><b>x</a><c/>", "a{b{\"x\"} c}"},
        // An end tag where a node would start ends the list it is in.
        {"<a/></b><c/>", "a"},
        {"</b><a/>", ""},
        // An unquoted value runs to the next blank, past ">".
        {"<a x=1>t</a>", "a[x=1>t</a>]"},
        {"<a x=1 y=\"2\">t</a>", "a[y=2 x=1]{\"t\"}"},
        // A blank right after "=" gives an empty value.
        {"<a x= y=\"2\"/>", "a[y=2 x=]"},
        // An attribute without a value is dropped.
        {"<a flag x=\"1\"/>", "a[x=1]"},
        {"<a x = \"1\"/>", "a[x=]"},  // blanks before "=" are skipped, not after it
        // A quote never closed takes the rest of the document and ends the reading.
        {"<a x=\"1><b/></a><c/>", "a[x=1><b/></a><c/>]"},
        // Single quotes are not quotes.
        {"<a x='1'/>", "a[x='1'/>]"},
        // A start tag without its ">" at the end of the text.
        {"<a", "a"},
        {"<a x=\"1\"", "a[x=1]"},
        {"<", ""},
        {"<r><1/></r>", "r{}"},  // a nameless element; "1/></r>" is a name without "="
        // CDATA is not known: its "<!" reads as a declaration up to the first ">".
        {"<a><![CDATA[x]]></a>", "a"},
        // A stray ">" that is not a declaration's ends the list.
        {"<a/> > <b/>", "a"},
        {"<a>x</a>> <b/>", "a{\"x\"}"},
        {"<a></a", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tree, parsed(c.document)) << c.document;
    }
}

TEST(XmlReader, EmptyDocumentsGiveNoTree) {
    EXPECT_EQ(nullptr, parseXml(nullptr));
    for (const char* document : {"", " \r\n\t", "<!-- only -->", "<?xml version=\"1.0\"?>"}) {
        EXPECT_EQ(nullptr, parseXml(document)) << document;
    }
}

TEST(XmlReader, RepeatedAttributeYieldsTheValueWrittenLast) {
    XmlTree tree(parseXml("<a x=\"1\" y=\"3\" x=\"2\"/>"));
    ASSERT_NE(nullptr, tree);
    EXPECT_STREQ("2", findAttribute(tree->attributes, "x"));
    EXPECT_STREQ("3", findAttribute(tree->attributes, "y"));
    EXPECT_EQ(nullptr, findAttribute(tree->attributes, "X"));
    EXPECT_EQ(nullptr, findAttribute(nullptr, "x"));
}

TEST(XmlReader, FindElementSkipsTextAndMatchesExactly) {
    XmlTree tree(parseXml("<a><b/>c<c>t</c><c>second</c></a>"));
    ASSERT_NE(nullptr, tree);
    const XmlNode* a = findElement(tree.get(), "a");
    ASSERT_NE(nullptr, a);
    // The text node "c" is not an element named c.
    const XmlNode* c = findElement(a->children, "c");
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("t", elementText(c));
    EXPECT_EQ(nullptr, findElement(a->children, "C"));
    EXPECT_EQ(nullptr, findElement(a->children, "a"));  // one level only
    EXPECT_EQ(nullptr, findElement(nullptr, "a"));
}

TEST(XmlReader, ElementTextIsTheFirstChildWhenItIsText) {
    XmlTree tree(parseXml("<r><t>x<b/></t><e/><n><b/>y</n></r>"));
    ASSERT_NE(nullptr, tree);
    const XmlNode* r = tree.get();
    EXPECT_STREQ("x", elementText(findElement(r->children, "t")));
    EXPECT_EQ(nullptr, elementText(findElement(r->children, "e")));
    EXPECT_EQ(nullptr, elementText(findElement(r->children, "n")));
    EXPECT_EQ(nullptr, elementText(nullptr));
}

TEST(XmlReader, ReadsAnInstallerDescription) {
    const char* document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<teko-update>\n"
        "  <information version=\"1.0\" xml:lang=\"en\">\n"
        "    <msi-url>https://update.teko.example/ESD/tre/1.8.0_40-b26</msi-url>\n"
        "    <online-options>ADDLOCAL=ALL&amp;X=1</online-options>\n"
        "    <post-status>0</post-status>\n"
        "    <ignore-nbi></ignore-nbi>\n"
        "  </information>\n"
        "  <information version=\"1.0\" xml:lang=\"de\">\n"
        "    <msi-url>https://update.teko.example/de</msi-url>\n"
        "  </information>\n"
        "</teko-update>\n";
    XmlTree tree(parseXml(document));
    const XmlNode* root = findElement(tree.get(), "teko-update");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, tree.get());
    EXPECT_EQ(nullptr, root->next);
    const XmlNode* en = findElement(root->children, "information");
    ASSERT_NE(nullptr, en);
    EXPECT_STREQ("1.0", findAttribute(en->attributes, "version"));
    EXPECT_STREQ("en", findAttribute(en->attributes, "xml:lang"));
    EXPECT_STREQ("https://update.teko.example/ESD/tre/1.8.0_40-b26",
                 elementText(findElement(en->children, "msi-url")));
    EXPECT_STREQ("ADDLOCAL=ALL&X=1", elementText(findElement(en->children, "online-options")));
    EXPECT_STREQ("0", elementText(findElement(en->children, "post-status")));
    const XmlNode* ignore = findElement(en->children, "ignore-nbi");
    ASSERT_NE(nullptr, ignore);
    EXPECT_EQ(nullptr, elementText(ignore));
    const XmlNode* de = findElement(en->next, "information");
    ASSERT_NE(nullptr, de);
    EXPECT_STREQ("de", findAttribute(de->attributes, "xml:lang"));
    EXPECT_STREQ("https://update.teko.example/de",
                 elementText(findElement(de->children, "msi-url")));
}

// Neither reading nor freeing may recurse per level or per sibling: a hostile
// server could otherwise exhaust the stack with a small document.
TEST(XmlReader, DeepNestingAndLongSiblingListsDoNotExhaustTheStack) {
    const int depth = 200000;
    std::string nested;
    for (int i = 0; i < depth; ++i) {
        nested += "<a>";
    }
    nested += "x";
    XmlTree deep(parseXml(nested.c_str()));
    int levels = 0;
    const XmlNode* n = deep.get();
    while (n != nullptr && !n->isText) {
        ++levels;
        n = n->children;
    }
    EXPECT_EQ(depth, levels);
    ASSERT_NE(nullptr, n);
    EXPECT_STREQ("x", n->name);

    std::string siblings;
    for (int i = 0; i < depth; ++i) {
        siblings += "<b/>t";
    }
    XmlTree flat(parseXml(siblings.c_str()));
    int count = 0;
    for (const XmlNode* s = flat.get(); s != nullptr; s = s->next) {
        ++count;
    }
    EXPECT_EQ(2 * depth, count);
}

TEST(XmlReader, DocumentsMayBeReadOneAfterAnotherWithAnyTokenLength) {
    const std::string longText(100000, 'v');
    XmlTree first(parseXml(("<a>" + longText + "</a>").c_str()));
    XmlTree second(parseXml("<b>w</b>"));
    EXPECT_EQ(longText, elementText(first.get()));
    EXPECT_STREQ("w", elementText(second.get()));
}

}  // namespace
