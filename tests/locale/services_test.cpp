// The libraries the preferences editor opens by name: locale.library with
// the user's languages, diskfont.library, and utility's Latin-1 comparisons
// and bounded formatting; plus the debug output.
#include "diskfont/diskfont.h"
#include "locale/locale.h"
#include "utility/utilitylib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds a library base and its "main" interface for one scope. When the library or the interface
// can't be had, iface stays null, so each test asserts on iface before calling through it.
template <typename IFace>
struct Opened {
    Library *base = nullptr;
    IFace *iface = nullptr;
    Opened(CONST_STRPTR name, ULONG version)
    {
        base = OpenLibrary(name, version);
        if (base)
            iface = GetInterfaceAs<IFace>(base, "main", 1);
    }
    ~Opened()
    {
        // The interface was obtained from the base, so it is given back before the base is closed.
        // Both calls also run with null pointers after a failed open.
        DropInterface(reinterpret_cast<Interface *>(iface));
        CloseLibrary(base);
    }
};

std::vector<std::string> Languages(Locale *l)
{
    // A null entry ends the list early. The limit of ten ends it when all slots are filled, as in
    // the twelve-language case below.
    std::vector<std::string> names;
    for (size_t i = 0; i < 10 && l->loc_PrefLanguages[i]; ++i)
        names.push_back(l->loc_PrefLanguages[i]);
    return names;
}

TEST(LocaleLibrary, TheDefaultLocaleTellsThePreferredLanguages)
{
    Opened<ILocale> locale(LOCALENAME, 38);
    ASSERT_NE(locale.iface, nullptr);
    // The version is a minimum: 38 opened above, 39 is more than the library offers.
    EXPECT_EQ(OpenLibrary(LOCALENAME, 39), nullptr);

    const char *saved = std::getenv("LANGUAGE");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    std::string keep = saved ? saved : "";
    // Order is kept, unknown codes such as xx are skipped, and fr after fr_FR adds no second
    // entry. Of the twelve codes in the last case, it and hu fall off the end. The literal is
    // split after \xe7 because the following a would be read as another hex digit.
    struct Case {
        const char *language;
        std::vector<std::string> names;
    } cases[] = {
        {"de:en", {"deutsch", "english"}},
        {"fr_FR:xx:sv:fr", {"fran\xe7" "ais", "svenska"}},
        {"", {}},
        {"C", {}},
        {"bs:ca:cs:da:de:en:es:fr:el:hr:it:hu", {"bosanski", "catal\xe0", "czech", "dansk", "deutsch", "english",
                                                 "espa\xf1ol", "fran\xe7" "ais", "greek", "hrvatski"}},
    };
    // Clears any list set by program, so that the names come from LANGUAGE.
    SetLocaleLanguages(nullptr);
    for (const Case &c : cases) {
        setenv("LANGUAGE", c.language, 1);
        Locale *l = locale.iface->OpenLocale(locale.iface, nullptr);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(Languages(l), c.names) << c.language;
        locale.iface->CloseLocale(locale.iface, l);
    }
    // A variable that was not set is removed again, not left behind as an empty one.
    saved ? setenv("LANGUAGE", keep.c_str(), 1) : unsetenv("LANGUAGE");

    // Set by a test; a locale already open keeps its copy.
    CONST_STRPTR mine[] = {"deutsch", "english", nullptr};
    SetLocaleLanguages(mine);
    Locale *a = OpenLocale(nullptr);
    CONST_STRPTR other[] = {"suomi", nullptr};
    SetLocaleLanguages(other);
    Locale *b = OpenLocale(nullptr);
    EXPECT_EQ(Languages(a), (std::vector<std::string>{"deutsch", "english"}));
    EXPECT_STREQ(a->loc_LanguageName, "deutsch");
    EXPECT_EQ(Languages(b), (std::vector<std::string>{"suomi"}));
    CloseLocale(a);
    CloseLocale(b);
    SetLocaleLanguages(nullptr);
    EXPECT_EQ(OpenLocale("nosuch"), nullptr);
    CloseLocale(nullptr);

    EXPECT_EQ(locale.iface->ConvToUpper(locale.iface, nullptr, 0xE4), 0xC4u);
    EXPECT_TRUE(locale.iface->IsAlpha(locale.iface, nullptr, 0xDF));
}

TEST(DiskfontLibrary, OpensByNameAndReachesTheFonts)
{
    Opened<IDiskfont> df(DISKFONTNAME, 36);
    ASSERT_NE(df.iface, nullptr);
    TextAttr ta = {"fixed.font", 13, FS_NORMAL, 0};
    TextFont *f = df.iface->OpenDiskFont(df.iface, &ta);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->tf_YSize, 13);
    CloseFont(f);
    // With no buffer to fill, the result is the number of bytes lacking, so a positive value means
    // there are fonts to list.
    EXPECT_GT(df.iface->AvailFonts(df.iface, nullptr, 0, AFF_MEMORY | AFF_DISK), 0);
}

// Only the sign of a comparison is checked, and reducing it to -1, 0 or 1 lets the swapped call be
// tested by negation.
int Sign(LONG v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(UtilityLibrary, ComparisonsFoldLatin1Case)
{
    Opened<IUtility> u(UTILITYNAME, 53);
    ASSERT_NE(u.iface, nullptr);
    // Bytes compare as unsigned, so 0xDF sorts after s. 0xD7 and 0xF7 are 0x20 apart like a case
    // pair but must not fold together.
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"\xc4", "\xe4", 0},           // Ä ä
        {"\xe9t\xe9", "\xc9T\xc9", 0}, // été ÉTÉ
        {"\xdf", "\xdf", 0},           // ß has no capital of its own here
        {"\xdf", "ss", 1},
        {"abc", "ABD", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"\xd7", "\xf7", -1},          // × and ÷ are no letters
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sign(u.iface->Stricmp(u.iface, c.a, c.b)), c.order) << c.a << " " << c.b;
        EXPECT_EQ(Sign(u.iface->Stricmp(u.iface, c.b, c.a)), -c.order) << c.b << " " << c.a;
    }
    // The first five characters match apart from case; the sixth compares the end of one text with
    // B.
    EXPECT_EQ(u.iface->Strnicmp(u.iface, "\xc4pfel", "\xe4PFELbaum", 5), 0);
    EXPECT_NE(u.iface->Strnicmp(u.iface, "\xc4pfel", "\xe4PFELbaum", 6), 0);
    EXPECT_EQ(u.iface->Strnicmp(u.iface, "a", "b", 0), 0);
}

TEST(UtilityLibrary, SNPrintfIsBoundedAndTyped)
{
    Opened<IUtility> u(UTILITYNAME, 53);
    ASSERT_NE(u.iface, nullptr);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // The result is the full length, 9 for host:8080, though only five characters and the
    // terminator fit into 6 bytes. The x at index 6 shows that nothing was written past the limit.
    EXPECT_EQ(u.iface->SNPrintf(buf, 6, "%s:%ld", "host", 8080L), 9u);
    EXPECT_STREQ(buf, "host:");
    EXPECT_EQ(buf[6], 'x');
    EXPECT_EQ(u.iface->SNPrintf(buf, sizeof buf, "%ld days", 59L), 7u);
    EXPECT_STREQ(buf, "59 days");
    // A text where a number is due is not read as one.
    EXPECT_EQ(u.iface->SNPrintf(buf, sizeof buf, "%ld", "x"), 3u);
    EXPECT_STREQ(buf, "<?>");
    // A size of 0 leaves even the terminator unwritten, so the earlier text survives, while the
    // length is still counted.
    EXPECT_EQ(u.iface->SNPrintf(buf, 0, "%s", "nothing written"), 15u);
    EXPECT_STREQ(buf, "<?>");
}

void Capture(CONST_STRPTR text, APTR data) { static_cast<std::string *>(data)->append(text); }

TEST(DebugOutput, WholeTextsGoWhereTheTestSays)
{
    std::string got;
    SetDebugOutput(Capture, &got);
    DebugPrintF("*** Root level not found\n");
    // The output setting holds for other threads too. Joining before the next call fixes the order
    // of the texts and keeps two appends from overlapping.
    std::thread other([] { DebugPrintF("%s gesture\n", "matching mouse"); });
    other.join();
    DebugPrintF("%ld%%\n", 50L);
    // Must happen before got goes out of scope, since the hook holds its address.
    SetDebugOutput(nullptr, nullptr);
    EXPECT_EQ(got, "*** Root level not found\nmatching mouse gesture\n50%\n");
    DebugPrintF("");  // back on standard error, nothing to write
}

}  // namespace
