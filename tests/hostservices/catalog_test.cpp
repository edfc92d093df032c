// The host's catalog as the preferences pages use it: formats with the
// conversions their callers pass, texts split into lines, menu commands with
// their shortcuts, texts that fit the buffers they are shown in; and the
// texts for DOS error codes.
#include "common/host_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The conversions of a format in order ("s,ld"), "%%" left out.
std::string Conversions(const char *text)
{
    // Walks the text once and joins what it finds with commas. For example, "%-5s of %3ld, 100%%"
    // gives "s,ld".
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p != '%')
            continue;
        // Step over the second percent sign too, or the next round would take it for the start of
        // a conversion.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char *start = ++p;
        // The test of *p has to come first: strchr also finds the terminating zero of its set, so
        // without it the scan would run past the end of the text.
        while (*p && std::strchr("-0123456789.l", *p))
            ++p;
        // Takes in the conversion letter where p stopped. If the text ended first there is no
        // letter to take, and the length must not reach over the terminator.
        std::string conv(start, p + (*p ? 1 : 0));
        // Flags, width and precision go, but an "l" stays, because it tells which argument size
        // the caller must pass: "-5.2ld" becomes "ld".
        while (!conv.empty() && std::strchr("-0123456789.", conv[0]))
            conv.erase(0, 1);
        out += (out.empty() ? "" : ",") + conv;
        // A format that breaks off after its percent sign leaves p on the terminator. Leaving here
        // keeps the loop's ++p from stepping past it.
        if (!*p)
            break;
    }
    return out;
}

std::vector<std::string> Split(const char *text, char at)
{
    std::vector<std::string> parts;
    std::string s = text;
    for (size_t start = 0;;) {
        size_t end = s.find(at, start);
        // With no separator left, end is npos and the count is far too large; substr cuts it down
        // to the rest of the string.
        parts.push_back(s.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        // After a trailing separator start equals the size, which substr still accepts, so "a|"
        // gives "a" and an empty last part. Empty parts are kept, and an empty text gives one
        // empty part.
        start = end + 1;
    }
}

class Catalog : public cvtest::HostTest {
protected:
    const char *Text(LONG number)
    {
        // The interface is taken and dropped again for each text, so callers read the result after
        // the drop. The checks therefore rely on catalog texts that outlast the interface they
        // came from.
        IHost *ih = HostInterface(host);
        const char *t = ih->Host_GetString(ih, number);
        DropInterface(reinterpret_cast<Interface *>(ih));
        return t;
    }
};

}  // namespace

TEST_F(Catalog, FormatsTakeTheConversionsTheirCallersPass)
{
    // Each row pairs a text number with the arguments its callers hand over, in order. An empty
    // string means the text is shown without arguments and must hold no conversion. Changing a
    // caller's arguments means changing its row too.
    const struct {
        LONG number;
        const char *conversions;
    } cases[] = {
        {1277, "s,ld"}, {965, "s"}, {966, "s"}, {1050, "s"}, {1052, "s"}, {1068, "s"}, {1069, "s"}, {1070, "s"},
        {567, "ld"},    {568, "ld"}, {566, ""}, {870, ""},   {1130, ""},  {1059, ""},  {1060, ""},
        {1240, ""},     {649, ""},   {79, ""},  {80, ""},    {407, ""},   {463, ""},   {1073, ""},
        {787, ""},      {879, ""},   {1248, ""}, {1252, ""}, {673, ""},   {1077, ""},  {967, ""},
    };
    for (const auto &c : cases) {
        const char *text = Text(c.number);
        // This must be fatal: the next lines walk the text and build a string from it, which a
        // null pointer would not survive.
        ASSERT_NE(text, nullptr) << c.number;
        EXPECT_EQ(Conversions(text), c.conversions) << c.number << ": \"" << text << "\"";
        EXPECT_EQ(std::string(text).find("[catalog text"), std::string::npos) << c.number;
    }
}

TEST_F(Catalog, PlaceholderTextsSplitIntoCodedLines)
{
    const struct {
        LONG number;
        char at;
    } cases[] = {{237, '\n'}, {920, '|'}, {921, '|'}, {922, '|'}, {923, '|'}, {1238, '\n'}};
    // Every part must look like "%ab Some words": a percent sign, a blank at index 3 at the
    // latest, and something after it. A trailing separator in the catalog would fail here, since
    // its empty last part has no blank.
    for (const auto &c : cases) {
        std::vector<std::string> lines = Split(Text(c.number), c.at);
        // Text 1238 may be a single line; the others must really contain their separator.
        EXPECT_GE(lines.size(), c.number == 1238 ? 1u : 2u) << c.number;
        for (const std::string &line : lines) {
            // A placeholder inserts the line's code: up to three characters before a blank.
            size_t blank = line.find(' ');
            // Fatal, because the checks below calculate with blank, and npos + 1 would wrap to 0.
            ASSERT_NE(blank, std::string::npos) << c.number << ": " << line;
            EXPECT_LE(blank, 3u) << c.number << ": " << line;
            EXPECT_EQ(line[0], '%') << c.number << ": " << line;
            EXPECT_GT(line.size(), blank + 1) << c.number;
        }
    }
}

TEST_F(Catalog, MenuCommandsCarryTheirShortcutInFront)
{
    // The menu titles and the commands of the menu editor's table.
    const LONG titles[] = {471, 116, 483, 112, 1231, 18, 555, 486, 558, 488, 782, 582, 550, 551, 599, 868};
    // A menu text with a shortcut is stored as key, zero, label, so a zero at index 1 is what
    // marks one. Titles have no shortcut and need at least two characters to be told apart.
    for (LONG n : titles) {
        const char *text = Text(n);
        EXPECT_NE(text[0], 0) << n;
        EXPECT_NE(text[1], 0) << n << ": a label of one character would read as a shortcut";
    }
    const struct {
        LONG number;
        char key;
        const char *label;
    } shortcuts[] = {{15, 'N', "New window"}, {17, 'O', "Open file..."}, {553, 'W', "Close tab"},
                     {484, '[', "Back"},     {1091, 'A', "About"},       {1139, 'Z', "Undo"},
                     {1143, 'V', "Paste"}};
    for (const auto &s : shortcuts) {
        const char *text = Text(s.number);
        EXPECT_EQ(text[0], s.key) << s.number;
        EXPECT_EQ(text[1], 0) << s.number;
        // The label starts behind the key and its zero: in "N\0New window" that is index 2.
        EXPECT_STREQ(text + 2, s.label) << s.number;
    }
}

TEST_F(Catalog, TextsShownInPlaceOfANumberFitTheirBuffer)
{
    // Eleven characters and the terminator take 12 bytes.
    for (LONG n : {407, 463, 1073, 787, 879, 1248})
        EXPECT_LE(std::strlen(Text(n)), 11u) << n;
    // The 8 covers the longest 32-bit number: "-2147483648" has 11 characters and replaces the 3
    // of "%ld". A text of 23 characters thus grows to 31, and the terminator makes 32.
    for (LONG n : {566, 567, 568})
        EXPECT_LE(std::strlen(Text(n)) + 8, 31u) << n << ": formatted within 32 bytes";
}

TEST_F(Catalog, ATestCanTakeOneNumberAway)
{
    // One number at a time can be missing, and its neighbour 238 still answers. Setting 0 brings
    // the text back, as the last check shows.
    HostCatalogSetMissing(237);
    EXPECT_EQ(Text(237), nullptr);
    EXPECT_NE(Text(238), nullptr);
    HostCatalogSetMissing(0);
    EXPECT_NE(Text(237), nullptr);
}

TEST_F(Catalog, EveryDosErrorHasATextThatIsNoFormat)
{
    // Held for the whole test, because the texts are compared with each other and asked for twice.
    IHost *ih = HostInterface(host);
    const LONG named[] = {ERROR_NO_FREE_STORE,     ERROR_BAD_TEMPLATE,       ERROR_BAD_NUMBER,
                          ERROR_REQUIRED_ARG_MISSING, ERROR_LINE_TOO_LONG,   ERROR_INVALID_RESIDENT_LIBRARY,
                          ERROR_OBJECT_IN_USE,     ERROR_OBJECT_EXISTS,      ERROR_DIR_NOT_FOUND,
                          ERROR_OBJECT_NOT_FOUND,  ERROR_ACTION_NOT_KNOWN,   ERROR_OBJECT_WRONG_TYPE,
                          ERROR_WRITE_PROTECTED,   ERROR_DIRECTORY_NOT_EMPTY, ERROR_DEVICE_NOT_MOUNTED,
                          ERROR_SEEK_ERROR,        ERROR_DISK_FULL,          ERROR_DELETE_PROTECTED,
                          ERROR_READ_PROTECTED,    ERROR_NOT_IMPLEMENTED,    ERROR_BREAK};
    // Holds the texts of the codes already checked, so that each new one is compared with all
    // before it and no two codes share a wording.
    std::vector<std::string> seen;
    for (LONG code : named) {
        const char *text = ih->Host_DosErrorText(ih, code);
        ASSERT_NE(text, nullptr) << code;
        // A percent sign would be read as a conversion if the text were ever passed on as a
        // format.
        EXPECT_EQ(std::strchr(text, '%'), nullptr) << code;
        EXPECT_EQ(std::string(text).find("DOS error"), std::string::npos) << code << " has no text of its own";
        for (const std::string &s : seen)
            EXPECT_NE(s, text) << code;
        seen.push_back(text);
    }
    // Codes without a text of their own get a made-up one with the number in it, such as "DOS
    // error -5", negative and zero codes included.
    for (LONG code : {0, 1, 999, -5}) {
        const char *text = ih->Host_DosErrorText(ih, code);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), "DOS error " + std::to_string(code));
        // Both sides are char pointers, so this compares addresses, not letters: asking again for
        // the same code must give the same text in the same place.
        EXPECT_EQ(text, ih->Host_DosErrorText(ih, code)) << "the text lasts";
    }
    DropInterface(reinterpret_cast<Interface *>(ih));
}
