#include "Platform/Text.h"

#include <gtest/gtest.h>

using namespace platform::Text;

TEST(Text, TrimsEachKindOfBlankAndLeavesMalformedBytesAlone)
{
    struct Case {
        std::string_view text;
        std::string_view spacesAndTabs, whitespace, whitespaceAndNewlines;
    };
    const Case cases[] = {
        {" \ta b\t ", "a b", "a b", "a b"},
        {"\n a \n", "\n a \n", "\n a \n", "a"},
        // A no-break space and an ideographic space are white space, not spaces or tabs.
        {"\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80", "x", "x"},
        {"\xE2\x80\xA8y\r\n", "\xE2\x80\xA8y\r\n", "\xE2\x80\xA8y\r\n", "y"},
        // A cut sequence at either end is not white space.
        {" \xC2", "\xC2", "\xC2", "\xC2"},
        {"\xA0 z", "\xA0 z", "\xA0 z", "\xA0 z"},
        {" \t ", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(trimSpacesAndTabs(c.text), c.spacesAndTabs);
        EXPECT_EQ(trimWhitespace(c.text), c.whitespace);
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.whitespaceAndNewlines);
    }
    EXPECT_TRUE(equalsIgnoringASCIICase("DarkGray", "darkgray"));
    EXPECT_FALSE(equalsIgnoringASCIICase("\xC3\x89", "\xC3\xA9"));
}

TEST(Text, CountsAndCutsCharactersAsAReaderSeesThem)
{
    // "e" with a combining acute, a flag of two regional indicators, a family joined by ZWJs.
    const QString text = QString::fromUtf8("e\u0301\U0001F1F3\U0001F1FF\U0001F468\u200D\U0001F469\u200D\U0001F467x");
    EXPECT_EQ(graphemeCount(text), 4u);
    EXPECT_EQ(graphemeCount(QString()), 0u);
    EXPECT_EQ(firstGraphemes(text, 0), QString());
    EXPECT_EQ(firstGraphemes(text, 1), QString::fromUtf8("e\u0301"));
    EXPECT_EQ(firstGraphemes(text, 2), QString::fromUtf8("e\u0301\U0001F1F3\U0001F1FF"));
    EXPECT_EQ(firstGraphemes(text, 4), text);
    EXPECT_EQ(firstGraphemes(text, 9), text);
}
