/*
 * Feeds tables of byte strings to the two text checks, isWellFormedUtf8 and isPlainXml, and
 * compares each answer with the expected one. Both take a pointer and a length, and both end early
 * at a zero byte.
 */
#include "family/state/TextCheck.h"

#include <gtest/gtest.h>

#include <string>

TEST (TextCheck, AcceptsWellFormedUtf8Only)
{
    const struct
    {
        // A std::string, because one case holds a zero byte in its middle, where a plain C string
        // would end. Its 15 bytes are 13 of text, the zero and an \xff that would be refused if
        // the check read on.
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "plain <STATE/>", true },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true }, // two, three and four bytes
        { std::string ("stops at zero\0\xff", 15), true },
        { "\xff", false },             // no such lead byte
        { "\xc3", false },             // cut short
        { "ab\xe2\x82", false },       // cut short at the end
        { "\xc3(", false },            // bad continuation
        { "\xc0\xaf", false },         // overlong
        { "\xed\xa0\x80", false },     // surrogate
        { "\xf4\x90\x80\x80", false }, // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ (family::isWellFormedUtf8 (c.bytes.data(), (int) c.bytes.size()), c.wellFormed) << c.bytes;
    // Only the given length counts.
    EXPECT_TRUE (family::isWellFormedUtf8 ("ab\xff", 2));
}

// The refused cases include some that a full XML parser would accept, such as CDATA and a document
// type: the check allows a small subset of XML, not the whole language.
TEST (TextCheck, AcceptsPlainXmlDocumentsOnly)
{
    const struct
    {
        // The length is given for the case with a zero byte: four bytes of <A/>, the zero, and two
        // more that would spoil the document if they were read.
        std::string text;
        bool plain;
    } cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE a=\"1\"><PARAM id=\"mix\" value=\"3\"/></STATE>", true },
        { "<?xml version=\"1.0\"?>\n\n<PROPERTIES>\n  <VALUE name=\"x\" val=\"a &amp; b &#10; "
          "&#x41;\"/>\n</PROPERTIES>\n",
          true },
        { "<!-- note --><A b='c'>text<!-- x --></A> <!-- end -->", true },
        { std::string ("<A/>\0<B>", 7), true }, // ends at the zero byte
        { "", false },
        { "just text", false },
        { "<A><B></A></B>", false },                 // crossed
        { "<A>", false },                            // unclosed
        { "<A/><B/>", false },                       // two roots
        { "<A b=\"1\" b=\"2\"/>", false },           // repeated attribute
        { "<A b=1/>", false },                       // unquoted
        { "<A b=\"1\"c=\"2\"/>", false },            // no space between
        { "<A><?xml version=\"1.0\"?></A>", false }, // processing instruction
        { "<A><![CDATA[x]]></A>", false },
        { "<!DOCTYPE A><A/>", false },
        { "<A>\x03</A>", false }, // control character
        { "<A>&bogus;</A>", false },
        { "<A><!-- open </A>", false },
        { "<A b=\"<\"/>", false },
        { "<A>\xff</A>", false }, // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ (family::isPlainXml (c.text.data(), (int) c.text.size()), c.plain) << c.text;

    // A hundred nested elements, each properly closed, so depth is the one reason to refuse them.
    // The test shows that a limit lies below 100 but not where.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<A>";
    for (int i = 0; i < 100; ++i)
        deep += "</A>";
    EXPECT_FALSE (family::isPlainXml (deep.data(), (int) deep.size()));
}
