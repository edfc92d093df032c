// locale.library: the default locale with the user's languages, and the
// character calls, behind a "main" interface openable by name.
#include "locale/locale.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Language {
    const char *code;
    const char *name;  // ISO-8859-1
};

// Codes stay two letters in lower case, because LocaleLanguageOfCode lowers only its input and
// compares two characters. The literal for "fr" is split since the "a" after \xe7 would otherwise
// be read as another hex digit.
constexpr Language kLanguages[] = {
    {"bs", "bosanski"},   {"ca", "catal\xe0"},    {"cs", "czech"},     {"da", "dansk"},
    {"de", "deutsch"},    {"en", "english"},      {"es", "espa\xf1ol"}, {"fr", "fran\xe7" "ais"},
    {"el", "greek"},      {"hr", "hrvatski"},     {"it", "italiano"},  {"hu", "magyar"},
    {"nl", "nederlands"}, {"no", "norsk"},        {"nb", "norsk"},     {"nn", "norsk"},
    {"pl", "polski"},     {"pt", "portugu\xeas"}, {"ru", "russian"},   {"sl", "slovensko"},
    {"sr", "srpski"},     {"fi", "suomi"},        {"sv", "svenska"},
};

constexpr size_t kMaxLanguages = 10;

std::mutex g_lock;
std::vector<std::string> g_chosen;  // under g_lock
// Under g_lock too. It tells a chosen but empty list from no choice at all.
bool g_haveChosen = false;

// Maps the colon-separated codes in LANGUAGE to names in order of preference, dropping unknown
// codes. "nb:no:xx:en" gives norsk, english: both nb and no map to norsk, and the repeat is
// skipped.
std::vector<std::string> FromEnvironment()
{
    std::vector<std::string> names;
    const char *value = std::getenv("LANGUAGE");
    std::string all = value ? value : "";
    size_t at = 0;
    // With <= an unset or empty variable still makes one pass, whose empty code matches nothing;
    // the last piece sets at to size + 1 and ends the loop.
    while (at <= all.size()) {
        size_t end = all.find(':', at);
        if (end == std::string::npos)
            end = all.size();
        std::string code = all.substr(at, end - at);
        CONST_STRPTR name = LocaleLanguageOfCode(code.c_str());
        if (name) {
            bool seen = false;
            for (const std::string &n : names)
                seen = seen || n == name;
            if (!seen)
                names.push_back(name);
        }
        at = end + 1;
    }
    return names;
}

char *Copy(const std::string &s)
{
    // Allocated with malloc because CloseLocale releases the strings with free.
    char *c = static_cast<char *>(std::malloc(s.size() + 1));
    if (c)
        std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

Locale *LibOpenLocale(ILocale *, CONST_STRPTR name) { return OpenLocale(name); }
void LibCloseLocale(ILocale *, Locale *l) { CloseLocale(l); }
// The character wrappers drop the Locale, so results through the interface do not depend on which
// locale the caller passes.
ULONG LibConvToLower(ILocale *, Locale *, ULONG c) { return ToLower(c); }
ULONG LibConvToUpper(ILocale *, Locale *, ULONG c) { return ToUpper(c); }
BOOL LibIsAlNum(ILocale *, Locale *, ULONG c) { return IsAlNum(c); }
BOOL LibIsAlpha(ILocale *, Locale *, ULONG c) { return IsAlpha(c); }
BOOL LibIsDigit(ILocale *, Locale *, ULONG c) { return IsDigit(c); }
BOOL LibIsLower(ILocale *, Locale *, ULONG c) { return IsLower(c); }
BOOL LibIsPrint(ILocale *, Locale *, ULONG c) { return IsPrint(c); }
BOOL LibIsPunct(ILocale *, Locale *, ULONG c) { return IsPunct(c); }
BOOL LibIsSpace(ILocale *, Locale *, ULONG c) { return IsSpace(c); }
BOOL LibIsUpper(ILocale *, Locale *, ULONG c) { return IsUpper(c); }

// Filled by position, so the order must follow ILocale; the Is functions share one signature, and
// a swapped pair would still compile.
constexpr ILocale kLocaleInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    LibOpenLocale, LibCloseLocale, LibConvToLower, LibConvToUpper, LibIsAlNum, LibIsAlpha,
    LibIsDigit, LibIsLower, LibIsPrint, LibIsPunct, LibIsSpace, LibIsUpper,
};

constexpr Resident kLocaleResident = {
    RTC_MATCHWORD, LOCALENAME, 38, RTF_SHARED_BASE, sizeof(Library), "main",
    &kLocaleInterface, sizeof(kLocaleInterface), nullptr, nullptr, nullptr,
};

// The comma expression runs the registration during static initialization; both tables are
// constexpr and so already complete by then.
[[maybe_unused]] const bool g_registered = (AddResidentLibrary(&kLocaleResident), true);

}  // namespace

CONST_STRPTR LocaleLanguageOfCode(CONST_STRPTR code)
{
    if (!code)
        return nullptr;
    // Cuts off territory, encoding and modifier: "de_DE.UTF-8" gives n = 2 and matches "de", while
    // "C" gives 1 and "deu" 3, which match no entry. The length test comes first, so code[1] is
    // read only when it exists.
    size_t n = std::strcspn(code, "_-.@");
    for (const Language &l : kLanguages)
        if (n == std::strlen(l.code) && ToLower(UBYTE(code[0])) == UBYTE(l.code[0]) &&
            ToLower(UBYTE(code[1])) == UBYTE(l.code[1]))
            return l.name;
    return nullptr;
}

// Null returns to the environment's languages, whereas an empty list counts as a choice and makes
// OpenLocale fall back to english. The names are copied, so the caller's array need not outlive
// the call.
void SetLocaleLanguages(const CONST_STRPTR *languages)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_chosen.clear();
    g_haveChosen = languages != nullptr;
    for (size_t i = 0; languages && languages[i] && i < kMaxLanguages; ++i)
        g_chosen.push_back(languages[i]);
}

Locale *OpenLocale(CONST_STRPTR name)
{
    // Only the default locale exists; asking for one by name fails.
    if (name)
        return nullptr;
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> g(g_lock);
        names = g_haveChosen ? g_chosen : FromEnvironment();
    }
    // Matters for the environment's list, which has no limit of its own.
    if (names.size() > kMaxLanguages)
        names.resize(kMaxLanguages);
    // Zeroed memory leaves unset strings null, so CloseLocale can also release a half-filled
    // locale.
    auto *l = static_cast<Locale *>(std::calloc(1, sizeof(Locale)));
    if (!l)
        return nullptr;
    bool ok = (l->loc_LocaleName = Copy("default")) != nullptr;
    ok = ok && (l->loc_LanguageName = Copy(names.empty() ? "english" : names[0])) != nullptr;
    // The first failed copy stops the loop, and the block below frees what was made so far.
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = (l->loc_PrefLanguages[i] = Copy(names[i])) != nullptr;
    if (!ok) {
        CloseLocale(l);
        return nullptr;
    }
    return l;
}

void CloseLocale(Locale *locale)
{
    if (!locale)
        return;
    std::free(locale->loc_LocaleName);
    std::free(locale->loc_LanguageName);
    for (STRPTR s : locale->loc_PrefLanguages)
        std::free(s);
    std::free(locale);
}
