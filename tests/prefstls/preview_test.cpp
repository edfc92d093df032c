// The cipher page over the host's TLS library: its preview, row for row,
// against the openssl tool given the strings the page set; the switch and
// the string once the page is connected; and a page whose TLS interface a
// later page's load took away.
#include "prefswindow/prefs_fixture.h"

#include "common/peers.h"
#include "host/net.h"
#include "intuition/intuition.h"

#include <cstring>
#include <sstream>

namespace prefstest {
namespace {

// The host's table with the two list setters recorded.
struct Recorder {
    static inline AmiSSLIFace table{};
    static inline const AmiSSLIFace *real = nullptr;
    static inline std::string cipherList, suites;
    static inline bool suitesSet = false;
    static inline ULONG contexts = 0;
    static int SetCipherList(SSL_CTX *ctx, const char *list)
    {
        cipherList = list;
        return real->SSL_CTX_set_cipher_list(ctx, list);
    }
    static int SetSuites(SSL_CTX *ctx, const char *list)
    {
        suites = list;
        suitesSet = true;
        return real->SSL_CTX_set_ciphersuites(ctx, list);
    }
    static SSL_CTX *NewContext(const SSL_METHOD *method)
    {
        ++contexts;
        return real->SSL_CTX_new(method);
    }
    static APTR Obtain(IHost *) { return &table; }
    static void Forget()
    {
        cipherList.clear();
        suites.clear();
        suitesSet = false;
    }
};

struct Suite {
    std::string name, version, kx, au, enc, mac;
    bool operator==(const Suite &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Suite &s)
{
    return out << s.name << ' ' << s.version << " Kx=" << s.kx << " Au=" << s.au << " Enc=" << s.enc
               << " Mac=" << s.mac;
}

// The value after "key=" of a word.
std::string After(const std::string &word, const std::string &key)
{
    return word.compare(0, key.size(), key) == 0 ? word.substr(key.size()) : "?" + word;
}

// What `openssl ciphers -v` printed, each field cut to the preview's size.
std::vector<Suite> ParseCiphers(const std::string &output)
{
    std::vector<Suite> suites;
    std::istringstream lines(output);
    std::string line;
    auto cut = [](std::string s, size_t size) { return s.substr(0, size - 1); };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, version, kx, au, enc, mac;
        if (!(words >> name >> version >> kx >> au >> enc >> mac))
            continue;
        // The library's description names TLS 1.0 "TLSv1"; its version call,
        // which the preview shows, "TLSv1.0".
        if (version == "TLSv1")
            version = "TLSv1.0";
        suites.push_back({cut(name, 32), cut(version, 16), cut(After(kx, "Kx="), 12), cut(After(au, "Au="), 8),
                          cut(After(enc, "Enc="), 32), cut(After(mac, "Mac="), 8)});
    }
    return suites;
}

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

class Preview : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        Recorder::real = HostTLSInterface();
        ASSERT_NE(Recorder::real, nullptr) << "the host has a TLS library here";
        Recorder::table = *Recorder::real;
        Recorder::table.SSL_CTX_set_cipher_list = Recorder::SetCipherList;
        Recorder::table.SSL_CTX_set_ciphersuites = Recorder::SetSuites;
        Recorder::table.SSL_CTX_new = Recorder::NewContext;
        ihost = base->IHost_;
        savedObtain = ihost->Host_ObtainTLS;
        ihost->Host_ObtainTLS = Recorder::Obtain;
        ASSERT_TRUE(MakeLoadedWindow());
        ASSERT_TRUE(ShowPage(PAGE_CIPHERS));
    }
    void TearDown() override
    {
        if (ihost)
            ihost->Host_ObtainTLS = savedObtain;
        PrefsTest::TearDown();
    }
    std::vector<Suite> Rows()
    {
        std::vector<Suite> rows;
        Object *list = base->Ciphers.Preview;
        for (LONG i = 0;; ++i) {
            CipherPreviewRow *row = nullptr;
            DoMethod(list, MUIM_List_GetEntry, i, &row);
            if (!row)
                return rows;
            rows.push_back({row->Name, row->Version, row->Kx, row->Au, row->Enc, row->Mac});
        }
    }
    // What the tool lists for the strings; empty when it finds no cipher.
    std::vector<Suite> Oracle(const std::string &arguments, int *status)
    {
        std::string out;
        *status = cvtest::RunCommand("/usr/bin/openssl ciphers -v -provider legacy -provider default " + arguments +
                                         " 2>/dev/null",
                                     &out);
        return *status == 0 ? ParseCiphers(out) : std::vector<Suite>{};
    }
    IHost *ihost = nullptr;
    APTR (*savedObtain)(IHost *) = nullptr;
};

constexpr const char *kBase = "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM";

TEST_F(Preview, EachPageStateShowsWhatTheToolListsForTheStringsThePageSet)
{
    CipherPage &page = base->Ciphers;
    auto row = [](const char *keyword) {
        for (ULONG i = 0; i < CV_CIPHER_FILTER_ROWS; ++i)
            if (std::strcmp(CipherFilterTable[i].Keyword, keyword) == 0)
                return i;
        return ULONG(~0u);
    };
    struct Case {
        const char *name;
        std::vector<const char *> cleared;  // keywords of rows unticked
        bool allClear;
        const char *custom;  // non-NULL: the switch on with this string
        std::string cipherList, suites;  // what the page must set ("" suites: none)
    };
    const std::string all13 = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256:"
                              "TLS_AES_128_CCM_8_SHA256:TLS_AES_128_CCM_SHA256";
    const Case cases[] = {
        {"all ticked", {}, false, nullptr, kBase, all13},
        {"IDEA and SHA1 clear", {"IDEA", "SHA1"}, false, nullptr, std::string(kBase) + ":-IDEA:-SHA1", all13},
        {"AES clear", {"AES"}, false, nullptr, std::string(kBase) + ":-AES", "TLS_CHACHA20_POLY1305_SHA256"},
        {"SHA256 and SHA384 clear", {"SHA256", "SHA384"}, false, nullptr, std::string(kBase) + ":-SHA256:-SHA384",
         ""},
        {"all clear", {}, true, nullptr, "", ""},
        {"custom string", {}, false, "CAMELLIA128-SHA:AES128-SHA", "CAMELLIA128-SHA:AES128-SHA", ""},
        {"custom nonsense", {}, false, "nonsense", "nonsense", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to all ticked, the filter in use.
        CV_SetAttr(page.Switch, MUIA_Selected, FALSE);
        for (Object *check : page.Checks)
            CV_SetAttr(check, MUIA_Selected, TRUE);
        if (c.custom) {
            CV_SetAttr(page.Custom, MUIA_String_Contents, reinterpret_cast<IPTR>(c.custom));
            Recorder::Forget();
            ASSERT_TRUE(MuiTestToggle(page.Switch));
        } else {
            std::vector<ULONG> rows;
            if (c.allClear)
                for (ULONG i = 0; i < CV_CIPHER_FILTER_ROWS; ++i)
                    rows.push_back(i);
            for (const char *k : c.cleared)
                rows.push_back(row(k));
            Recorder::Forget();
            if (rows.empty())
                Ciphers_PreviewHook(&page.PreviewHook, nullptr, nullptr);
            for (ULONG i : rows) {
                ASSERT_LT(i, CV_CIPHER_FILTER_ROWS);
                ASSERT_TRUE(MuiTestToggle(page.Checks[i]));
            }
        }
        // The strings the page set.
        std::string s = Recorder::cipherList, t13 = Recorder::suites;
        if (c.allClear) {
            std::string every = kBase;
            for (const CV_CipherFilterRow &r : CipherFilterTable)
                every += std::string(":-") + r.Keyword;
            EXPECT_EQ(s, every);
        } else {
            EXPECT_EQ(s, c.cipherList);
        }
        if (c.custom) {
            EXPECT_FALSE(Recorder::suitesSet) << "the library's own TLS 1.3 suites stay";
        } else {
            EXPECT_TRUE(Recorder::suitesSet);
            EXPECT_EQ(t13, c.suites);
        }
        int status = 0;
        std::vector<Suite> wanted =
            c.custom ? Oracle(Quoted(s), &status) : Oracle("-ciphersuites " + Quoted(t13) + " " + Quoted(s), &status);
        if (status != 0) {
            // No cipher matched the list: only the TLS 1.3 suites still set.
            int plain = 0;
            wanted.clear();
            if (c.custom) {
                for (const Suite &suite : Oracle("", &plain))
                    if (suite.version == "TLSv1.3")
                        wanted.push_back(suite);
                ASSERT_EQ(plain, 0);
                EXPECT_FALSE(wanted.empty());
            } else if (!t13.empty()) {
                for (const Suite &suite : Oracle("-ciphersuites " + Quoted(t13) + " ALL", &plain))
                    if (suite.version == "TLSv1.3")
                        wanted.push_back(suite);
            }
        }
        std::vector<Suite> rows = Rows();
        EXPECT_EQ(rows.size(), wanted.size());
        for (size_t i = 0; i < rows.size() && i < wanted.size(); ++i)
            if (!(rows[i] == wanted[i])) {
                ADD_FAILURE() << "row " << i << ": " << rows[i] << " / the tool: " << wanted[i];
                break;
            }
        if (c.name == std::string("all ticked")) {
            EXPECT_GT(rows.size(), 20u);
        }
    }
}

TEST_F(Preview, TheTitleRowAndTheSwitchOnceConnected)
{
    CipherPage &page = base->Ciphers;
    std::vector<std::string> title = MuiTestRowTexts(page.Preview, -1);
    ASSERT_EQ(title.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(title[i], HostCatalogText(953 + i)) << i;
    ASSERT_FALSE(Rows().empty());
    std::vector<std::string> first = MuiTestRowTexts(page.Preview, 0);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], Rows()[0].name);
    EXPECT_EQ(first[5], Rows()[0].mac);

    // The switch decides which of the two is edited.
    EXPECT_TRUE(CV_GetAttr(page.Custom, MUIA_Disabled));
    ASSERT_TRUE(MuiTestToggle(page.Switch));
    EXPECT_FALSE(CV_GetAttr(page.Custom, MUIA_Disabled));
    EXPECT_TRUE(CV_GetAttr(page.FilterGroup, MUIA_Disabled));
    EXPECT_FALSE(MuiTestToggle(page.Checks[0])) << "the filter is out of reach";
    ULONG before = Recorder::contexts;
    ASSERT_TRUE(MuiTestTypeInto(page.Custom, "X"));
    EXPECT_GT(Recorder::contexts, before) << "every edit of the string previews";
    ASSERT_TRUE(MuiTestToggle(page.Switch));
    EXPECT_TRUE(CV_GetAttr(page.Custom, MUIA_Disabled));
    EXPECT_FALSE(CV_GetAttr(page.FilterGroup, MUIA_Disabled));

    // Shown again, the page is not connected twice: one toggle, one preview.
    ASSERT_TRUE(ShowPage(PAGE_SECURITY));
    ASSERT_TRUE(ShowPage(PAGE_CIPHERS));
    before = Recorder::contexts;
    ASSERT_TRUE(MuiTestToggle(page.Checks[0]));
    EXPECT_EQ(Recorder::contexts, before + 1);
}

TEST_F(Preview, APageWhoseInterfaceALaterLoadTookAwayBeepsAndCallsNothing)
{
    CipherPage &page = base->Ciphers;
    std::vector<Suite> shown = Rows();
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(PrefsTls_Interface(base), &Recorder::table);
    // The host loses its TLS library; the next TLS page's load stores NULL.
    ihost->Host_ObtainTLS = savedObtain;
    HostSetTLSMissing(host, true);
    ASSERT_TRUE(ShowPage(PAGE_CA_CERTS));
    EXPECT_EQ(PrefsTls_Interface(base), nullptr);
    EXPECT_TRUE(CV_GetAttr(data->Pages[PAGE_CA_CERTS], MUIA_Disabled));

    // The cipher page was loaded with TLS and is still enabled.
    ASSERT_TRUE(ShowPage(PAGE_CIPHERS));
    EXPECT_FALSE(CV_GetAttr(page.Outer, MUIA_Disabled));
    ULONG beeps = DisplayBeepCount(), contexts = Recorder::contexts;
    ASSERT_TRUE(MuiTestToggle(page.Checks[14]));
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    EXPECT_EQ(Recorder::contexts, contexts) << "no TLS call";
    EXPECT_EQ(Rows(), shown) << "the preview stays as it was";
    // Its transfer needs no TLS.
    CVPrefs *old = host->Prefs;
    CVPrefs *copy = HostDupPrefs(old);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Ciphers_ToPrefs(data, copy, old), 0x2000u);
    EXPECT_EQ(copy->CipherFilterMask, 0xFFFFFFFFu & ~0x4000u);
    HostFreePrefs(copy);
    HostSetTLSMissing(host, false);
}

}  // namespace
}  // namespace prefstest
