// The security page and the cipher page's transfer: every field edited as a
// person would gives its bit and only its field; the TLS version link; the
// cipher filter's mask row by row; loading without a TLS library; the
// directory scan of the certificate pages when the host refuses a scan.
#include "prefs_fixture.h"

#include "common/peers.h"

#include "host/prefsfields.h"
#include "intuition/intuition.h"

#include <algorithm>
#include <functional>

namespace prefstest {
namespace {

// The tests here work in one round: NewWindow builds a window on the host's current record, a test
// edits gadgets found with G, and ApplyAndDiff applies the window and compares the record before
// with the one installed. The record carries over from round to round, so an edit applied by one
// table row is what the next row's window loads.
class Security : public PrefsTest {
public:
    // Public because the edit functions in the case table of a test below take a Security pointer
    // and are not members. A protected G could not be called through it.
    Object *G(ULONG slot) { return data->Gadgets[slot]; }

protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        // Doubles() reaches its switch through the host, so this has to follow the base class's
        // set-up.
        Doubles().on = true;
    }
    struct Outcome {
        IPTR mask = 0;
        std::vector<PrefsDifference> diff;
        CVPrefs *installed = nullptr;  // the caller frees it with the old record gone
    };
    // Applies and compares the installed record with the one before.
    Outcome ApplyAndDiff()
    {
        CVPrefs *old = host->Prefs;
        // The old record is read, compared and freed after the apply, so it has to outlive it.
        // Keep is raised for just that span and lowered again before HostFreePrefs.
        old->Keep = 1;
        Outcome o;
        o.mask = Apply();
        old->Keep = 0;
        // A changed pointer means a new record was installed. The old one goes in first, so b of
        // each difference is the new value, and it is freed here once nothing needs it. With the
        // pointer unchanged, diff stays empty and installed stays null.
        if (host->Prefs != old) {
            o.installed = host->Prefs;
            o.diff = HostPrefsDiff(old, host->Prefs);
            HostFreePrefs(old);
        }
        return o;
    }
    // The paths come in the order of the diff, so a test that expects several of them sorts both
    // sides first.
    std::vector<std::string> Paths(const Outcome &o)
    {
        std::vector<std::string> paths;
        for (const PrefsDifference &d : o.diff)
            paths.push_back(d.path);
        return paths;
    }
    void NewWindow()
    {
        if (app)
            MUI_DisposeObject(app);
        // Cleared before the new window is attempted: if that fails, TearDown must not dispose the
        // old application a second time.
        app = nullptr;
        ASSERT_TRUE(MakeLoadedWindow());
        ASSERT_TRUE(ShowPage(PAGE_SECURITY));
    }
};

// The change bit of a field as the record's table gives it.
ULONG TableBit(const std::string &name)
{
    const PrefsRecordTable &t = PrefsTable();
    // A linear search by name. A name that is not in the table gives 0, which no row of the test
    // below expects, so a misspelled field fails there.
    for (size_t i = 0; i < t.fieldCount; ++i)
        if (name == t.fields[i].name)
            return t.fields[i].bit;
    return 0;
}

// Each row gets a window of its own, one edit and one apply. The mask must be the row's bit and
// the diff must hold exactly the row's field: sliding TLSVersion_840 to 1 gives mask 0x2000, one
// path and the new value "1".
TEST_F(Security, EachFieldEditedAsAPersonWouldGivesItsBitAndOnlyItsField)
{
    struct Row {
        const char *field;
        ULONG slot;
        enum { Toggle, Choose, Slide, Type } how;
        LONG value;  // Slide: the new value
        ULONG bit;   // as the page reports it
    };
    // The rows build on each other's records. TLSVersion_840 becomes 1 while the newest version is
    // 4, then TLSVersion_844 goes from 4 to 2. A Slide value has to differ from what the record
    // holds by then, or the diff would be empty.
    const Row rows[] = {
        {"SecurityCheck_628", SEC_CHECK_628, Row::Toggle, 0, 0x2},
        {"SecurityCheck_632", SEC_CHECK_632, Row::Toggle, 0, 0x2},
        {"TLSVersion_840", SEC_TLS_MIN, Row::Slide, 1, 0x2000},
        {"TLSVersion_844", SEC_TLS_MAX, Row::Slide, 2, 0x2000},
        {"SecurityCheck_524", SEC_CHECK_524, Row::Toggle, 0, 0x2},
        {"SecurityCheck_528", SEC_CHECK_528, Row::Toggle, 0, 0x2},
        {"SecurityCheck_836", SEC_CHECK_836, Row::Toggle, 0, 0x2},
        {"SecurityCycle_504", SEC_CYCLE_504, Row::Choose, 0, 0x2},
        {"SecurityCycle_500", SEC_CYCLE_500, Row::Choose, 0, 0x2},
        {"SecurityCheck_508", SEC_CHECK_508, Row::Toggle, 0, 0x2},
        {"SecurityCheck_796", SEC_CHECK_796, Row::Toggle, 0, 0x2},
        {"SecurityText_1072", SEC_STRING_1072, Row::Type, 0, 0x2},
        {"SecuritySlider_828", SEC_SLIDER_828, Row::Slide, 2000, 0x2},
        {"SecuritySlider_832", SEC_SLIDER_832, Row::Slide, 250, 0x2},
        {"SecurityCheck_860", SEC_CHECK_860, Row::Toggle, 0, 0x2},
    };
    // The oldest version is only open to change with a newest one chosen.
    host->Prefs->TLSVersion_844 = 4;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.field);
        EXPECT_EQ(r.bit, TableBit(r.field)) << "the record's table agrees";
        NewWindow();
        Object *g = G(r.slot);
        std::string wanted;
        // wanted is spelled the way the diff prints a value: 1 or 0 for a checkmark, decimal for a
        // number, and in double quotes for a text.
        switch (r.how) {
        case Row::Toggle:
            ASSERT_TRUE(MuiTestToggle(g)) << MuiTestTree(data->Pages[PAGE_SECURITY]);
            wanted = CV_GetAttr(g, MUIA_Selected) ? "1" : "0";
            break;
        case Row::Choose: {
            // The entry after the active one, so the choice is a change whatever the record held.
            // From entry 4 it wraps round to 0.
            ULONG next = (ULONG(CV_GetAttr(g, MUIA_Cycle_Active)) + 1) % 5;
            ASSERT_TRUE(MuiTestChoose(g, next));
            wanted = std::to_string(next);
            break;
        }
        case Row::Slide:
            ASSERT_TRUE(MuiTestSlide(g, r.value)) << MuiTestTree(data->Pages[PAGE_SECURITY]);
            wanted = std::to_string(r.value);
            break;
        case Row::Type:
            ASSERT_TRUE(MuiTestTypeInto(g, "pin"));
            // Read back from the gadget, so the comparison holds whatever text the typing was
            // added to.
            wanted = std::string("\"") + reinterpret_cast<const char *>(CV_GetAttr(g, MUIA_String_Contents)) + "\"";
            break;
        }
        Outcome o = ApplyAndDiff();
        EXPECT_EQ(o.mask, r.bit);
        // Has to be an ASSERT, since the next line reads the first difference and needs it to
        // exist.
        ASSERT_EQ(Paths(o), std::vector<std::string>{r.field});
        EXPECT_EQ(o.diff[0].b, wanted);
    }
    MUI_DisposeObject(app);
    app = nullptr;
}

// Bits of different fields are joined and shared ones are reported once: 0x2 and 0x2000 give
// 0x2002, while two version fields give 0x2000 alone.
TEST_F(Security, MixedEditsNothingAndTheUntouchedString)
{
    // With the newest version at 0 the slider of the oldest one is disabled, and the first two
    // cases could not move it.
    host->Prefs->TLSVersion_844 = 4;
    struct Case {
        const char *name;
        std::function<bool(Security *)> edit;
        IPTR mask;
        std::vector<std::string> paths;
    };
    // The order keeps every edit a real change: the first case leaves TLSVersion_840 at 2, and the
    // second then takes it to 1 and TLSVersion_844 from 4 to 3.
    const Case cases[] = {
        {"version and a checkmark",
         [](Security *t) { return MuiTestSlide(t->G(SEC_TLS_MIN), 2) && MuiTestToggle(t->G(SEC_CHECK_860)); },
         0x2002, {"SecurityCheck_860", "TLSVersion_840"}},
        {"both versions",
         [](Security *t) { return MuiTestSlide(t->G(SEC_TLS_MIN), 1) && MuiTestSlide(t->G(SEC_TLS_MAX), 3); }, 0x2000,
         {"TLSVersion_840", "TLSVersion_844"}},
        {"nothing", [](Security *) { return true; }, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewWindow();
        ASSERT_TRUE(c.edit(this));
        CVPrefs *before = host->Prefs;
        Outcome o = ApplyAndDiff();
        EXPECT_EQ(o.mask, c.mask);
        std::vector<std::string> paths = Paths(o), wanted = c.paths;
        std::sort(paths.begin(), paths.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(paths, wanted);
        // An empty diff would also fit an equal copy, so the pointer shows that nothing was
        // installed. In the other cases before has been freed by now and must not be read.
        if (c.mask == 0) {
            EXPECT_EQ(host->Prefs, before);
        }
    }
    MUI_DisposeObject(app);
    app = nullptr;
}

TEST_F(Security, TheStringIsCopiedOnlyWhenItDiffersAndAFailedCopyStopsThePage)
{
    // Allocated from the record's own pool, and before the window is made, so that the load puts
    // this text in the gadget.
    host->Prefs->SecurityText_1072 = CV_StrDupPooled(host->Prefs->Pool, "ask me");
    ASSERT_TRUE(MakeLoadedWindow());
    CVPrefs *old = host->Prefs;

    // The same bytes, but not the same text pointer.
    std::string same = old->SecurityText_1072;
    CV_SetAttr(G(SEC_STRING_1072), MUIA_String_Contents, reinterpret_cast<IPTR>(same.c_str()));
    // The page's transfer is called directly on a copy, so that its result and the copy's pool can
    // be looked at without installing anything.
    CVPrefs *copy = HostDupPrefs(old);
    ASSERT_NE(copy, nullptr);
    // Counted after the duplication, so that a difference can come only from the transfer.
    size_t blocks = PoolLiveBlocks(copy->Pool);
    EXPECT_EQ(SecurityPage_ToPrefs(data, copy, old), 0u);
    EXPECT_EQ(PoolLiveBlocks(copy->Pool), blocks) << "nothing copied";
    HostFreePrefs(copy);

    // A different text whose copy fails: the fields after it stay unwritten.
    CV_SetAttr(G(SEC_STRING_1072), MUIA_String_Contents, reinterpret_cast<IPTR>("never"));
    // One field on either side of the text is changed too. Which of the two reaches the copy shows
    // where the transfer stopped.
    CV_SetAttr(G(SEC_SLIDER_828), MUIA_Numeric_Value, old->SecuritySlider_828 + 1);
    CV_SetAttr(G(SEC_CHECK_628), MUIA_Selected, !old->SecurityCheck_628);
    copy = HostDupPrefs(old);
    ASSERT_NE(copy, nullptr);
    ExecFailAllocation(copy->Pool, 1);
    // 0xFFFF is the answer for a failed transfer, in place of a mask of changed fields. The
    // failure is set up for the copy's pool alone and taken back right after the call.
    EXPECT_EQ(SecurityPage_ToPrefs(data, copy, old), 0xFFFFu);
    ExecFailAllocation(copy->Pool, 0);
    EXPECT_STREQ(copy->SecurityText_1072, "ask me");
    EXPECT_EQ(copy->SecuritySlider_828, old->SecuritySlider_828);
    EXPECT_NE(copy->SecurityCheck_628, old->SecurityCheck_628) << "the fields before it were written";
    HostFreePrefs(copy);
}

TEST_F(Security, TheOldestVersionIsDisabledWhileTheNewestIsTheLibrarysChoice)
{
    NewWindow();  // the defaults' newest version is 0
    ASSERT_EQ(host->Prefs->TLSVersion_844, 0u);
    EXPECT_TRUE(CV_GetAttr(G(SEC_TLS_MIN), MUIA_Disabled));
    // Going back to 0 after each version tests both directions every time, and leaves the slider
    // disabled for the load that follows.
    for (LONG v : {1, 2, 3, 4}) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(MuiTestSlide(G(SEC_TLS_MAX), v));
        EXPECT_FALSE(CV_GetAttr(G(SEC_TLS_MIN), MUIA_Disabled));
        ASSERT_TRUE(MuiTestSlide(G(SEC_TLS_MAX), 0));
        EXPECT_TRUE(CV_GetAttr(G(SEC_TLS_MIN), MUIA_Disabled));
    }
    // A record with a newest version loads it enabled, also into a window
    // whose slider was disabled.
    CVPrefs *edited = HostDupPrefs(host->Prefs);
    ASSERT_NE(edited, nullptr);
    edited->TLSVersion_844 = 2;
    // No slider is moved here, so the disabled state left by the loop can go only if loading the
    // record sets it.
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, edited, app);
    EXPECT_FALSE(CV_GetAttr(G(SEC_TLS_MIN), MUIA_Disabled));
    HostFreePrefs(edited);
    MUI_DisposeObject(app);
    app = nullptr;
}

// ---------------------------------------------------------------- cipher page transfer

// The filter's bits, a copy of the page's own table.
constexpr ULONG kRowBits[22] = {0x1,    0x2,    0x4,    0x8,     0x10,    0x20,     0x40,    0x80,
                                0x100,  0x200,  0x400,  0x800,   0x1000,  0x2000,   0x4000,  0x8000,
                                0x10000, 0x20000, 0x200000, 0x40000, 0x80000, 0x100000};

TEST_F(Security, EachCipherRowUntickedAloneIsStoredAndReloaded)
{
    ASSERT_TRUE(MakeLoadedWindow());
    CipherPage &page = base->Ciphers;
    // The arithmetic below starts from a full mask. The 22 rows cover bits 0 to 21, and the ten
    // bits above belong to no row and have to stay set through every apply.
    ASSERT_EQ(host->Prefs->CipherFilterMask, 0xFFFFFFFFu);
    for (ULONG i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        CV_SetAttr(page.Checks[i], MUIA_Selected, FALSE);
        Outcome o = ApplyAndDiff();
        EXPECT_EQ(o.mask, 0x2000u);
        ASSERT_NE(o.installed, nullptr);
        // Rows do not follow the order of the bits, so the bit cannot be had by shifting with the
        // row number. Row 18 has 0x200000 and leaves 0xFFDFFFFF, while row 19 has 0x40000 and
        // leaves 0xFFFBFFFF.
        EXPECT_EQ(o.installed->CipherFilterMask, 0xFFFFFFFFu & ~kRowBits[i]);
        EXPECT_EQ(Paths(o), std::vector<std::string>{"CipherFilterMask"});
        // Whatever the gadgets showed, a load shows the record.
        for (Object *check : page.Checks)
            CV_SetAttr(check, MUIA_Selected, TRUE);
        // Every checkmark was just ticked by hand, so the one found unticked after this can have
        // come only from the record.
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        for (ULONG j = 0; j < 22; ++j)
            EXPECT_EQ(CV_GetAttr(page.Checks[j], MUIA_Selected) != 0, j != i) << j;
        // Ticking the row again brings the mask back to full, which the next pass counts on.
        CV_SetAttr(page.Checks[i], MUIA_Selected, TRUE);
        o = ApplyAndDiff();
        EXPECT_EQ(o.mask, 0x2000u);
        ASSERT_NE(o.installed, nullptr);
        EXPECT_EQ(o.installed->CipherFilterMask, 0xFFFFFFFFu) << "all ticked";
    }
}

TEST_F(Security, TheCustomStringAndItsSwitch)
{
    ASSERT_TRUE(MakeLoadedWindow());
    CipherPage &page = base->Ciphers;
    EXPECT_TRUE(CV_GetAttr(page.Custom, MUIA_Disabled));
    EXPECT_FALSE(CV_GetAttr(page.FilterGroup, MUIA_Disabled));

    // Setting the switch changes one field. The text and the filter mask keep their values, as the
    // single path below shows.
    CV_SetAttr(page.Switch, MUIA_Selected, TRUE);
    Outcome o = ApplyAndDiff();
    EXPECT_EQ(o.mask, 0x2000u);
    EXPECT_EQ(Paths(o), std::vector<std::string>{"UseCustomCiphers"});
    // Loaded with the switch on: the string is to be edited, the filter not.
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
    EXPECT_FALSE(CV_GetAttr(page.Custom, MUIA_Disabled));
    EXPECT_TRUE(CV_GetAttr(page.FilterGroup, MUIA_Disabled));

    CV_SetAttr(page.Custom, MUIA_String_Contents, reinterpret_cast<IPTR>("HIGH:!MD5"));
    o = ApplyAndDiff();
    EXPECT_EQ(o.mask, 0x2000u);
    EXPECT_EQ(Paths(o), std::vector<std::string>{"CustomCiphers"});
    ASSERT_NE(o.installed, nullptr);
    EXPECT_STREQ(o.installed->CustomCiphers, "HIGH:!MD5");

    // The same text again copies nothing; another one whose copy fails.
    CVPrefs *old = host->Prefs;
    // As with the security page's text, the transfer runs on a copy, which is compared with the
    // record it was made from.
    CVPrefs *copy = HostDupPrefs(old);
    ASSERT_NE(copy, nullptr);
    size_t blocks = PoolLiveBlocks(copy->Pool);
    EXPECT_EQ(Ciphers_ToPrefs(data, copy, old), 0u);
    EXPECT_EQ(PoolLiveBlocks(copy->Pool), blocks);
    CV_SetAttr(page.Custom, MUIA_String_Contents, reinterpret_cast<IPTR>("MEDIUM"));
    ExecFailAllocation(copy->Pool, 1);
    EXPECT_EQ(Ciphers_ToPrefs(data, copy, old), 0xFFFFu);
    ExecFailAllocation(copy->Pool, 0);
    HostFreePrefs(copy);
    // The gadget still holds "MEDIUM" and the host's record the earlier text, so the window finds
    // a change to apply.
    EXPECT_EQ(Apply(), 0x2000u) << "the window's apply with a copy that works";
}

// ---------------------------------------------------------------- without TLS

TEST_F(Security, WithoutATlsLibraryTheTlsPagesAreDisabledAndLoadOnce)
{
    // Set before the window is made, since a TLS page asks for the library when it is first shown.
    HostSetTLSMissing(host, true);
    ASSERT_TRUE(MakeLoadedWindow());
    for (PrefsPageId id : {PAGE_CA_CERTS, PAGE_USER_CERTS, PAGE_CIPHERS}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(CV_GetAttr(data->Pages[id], MUIA_Disabled)) << "not before its first show";
        ASSERT_TRUE(ShowPage(id));
        EXPECT_TRUE(CV_GetAttr(data->Pages[id], MUIA_Disabled));
        // The application sleeps while a page loads, and a load that finds no TLS has to wake it
        // too.
        EXPECT_FALSE(CV_GetAttr(app, MUIA_Application_Sleep));
    }
    EXPECT_EQ(base->IAmiSSL, nullptr);
    EXPECT_EQ(CV_GetAttr(base->Ciphers.Preview, MUIA_List_Entries), 0u);
    // The security page itself needs no TLS.
    ASSERT_TRUE(ShowPage(PAGE_SECURITY));
    EXPECT_FALSE(CV_GetAttr(data->Pages[PAGE_SECURITY], MUIA_Disabled));
    // A toggle that works proves more than the attribute: the page takes input.
    ASSERT_TRUE(MuiTestToggle(G(SEC_CHECK_524)));
}

// A test host's scan that refuses, and one that counts.
struct ScanSpy {
    // Static, because the host's interface takes plain functions that have no object to count in.
    // Each test that uses the count sets it to 0 first.
    static inline ULONG opened = 0;
    // The host's own function, through which Count passes its calls on. It has to be filled in
    // before Count is put in the interface.
    static inline APTR (*real)(IHost *, BPTR, ULONG, ULONG, ULONG, ULONG) = nullptr;
    static APTR Refuse(IHost *, BPTR, ULONG, ULONG, ULONG, ULONG)
    {
        ++opened;
        return nullptr;
    }
    static APTR Count(IHost *self, BPTR lock, ULONG size, ULONG a, ULONG b, ULONG c)
    {
        ++opened;
        return real(self, lock, size, a, b, c);
    }
};

// The name is copied into the vector, so it need not outlive the call.
void CollectName(CONST_STRPTR name, APTR user) { static_cast<std::vector<std::string> *>(user)->push_back(name); }

TEST_F(Security, TheScanLeavesNothingHeldAndRestoresTheWindowPointer)
{
    std::string dir = cvtest::MakePeerDir("scan");
    for (const char *name : {"b.pem", "a.pem"})
        ASSERT_TRUE(cvtest::WriteFile(dir + "/" + name, "x"));

    auto *self = reinterpret_cast<Process *>(FindTask(nullptr));
    // A recognisable value that is just compared. A scan that left the pointer at 0, or at a value
    // of its own, would show.
    APTR window = reinterpret_cast<APTR>(IPTR(0x1234));
    self->pr_WindowPtr = window;
    // CurrentDir returns the lock it replaces, so setting 0 and then the old lock again reads the
    // current directory without changing it.
    BPTR current = CurrentDir(0);
    CurrentDir(current);

    IHost *ihost = base->IHost_;
    auto saved = ihost->Host_OpenDirScan;
    ScanSpy::real = saved;
    struct Case {
        const char *name;
        APTR (*scan)(IHost *, BPTR, ULONG, ULONG, ULONG, ULONG);
        std::string path;
        std::vector<std::string> names;
        ULONG opens;
    };
    // A refused scan counts as one open and yields no names. A missing directory yields none
    // either, but with 0 opens: the scan is not even asked for.
    const Case cases[] = {
        {"listed", ScanSpy::Count, dir, {"a.pem", "b.pem"}, 1},
        {"scan refused", ScanSpy::Refuse, dir, {}, 1},
        {"no such directory", ScanSpy::Count, dir + "/none", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScanSpy::opened = 0;
        ihost->Host_OpenDirScan = c.scan;
        std::vector<std::string> names;
        PrefsTls_ScanDirectory(base, c.path.c_str(), CollectName, &names);
        // Put back right after the call, so that nothing but the scan runs with the spy.
        ihost->Host_OpenDirScan = saved;
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ScanSpy::opened, c.opens);
        EXPECT_EQ(self->pr_WindowPtr, window);
        // Setting the lock that should be current returns the one that was, so the check changes
        // nothing when it passes.
        EXPECT_EQ(CurrentDir(current), current) << "the current directory is back";
        // No lock of the scan is left: the directory can be locked alone.
        BPTR alone = Lock(dir.c_str(), EXCLUSIVE_LOCK);
        EXPECT_NE(alone, BPTR(0));
        UnLock(alone);
    }
    // The marker is no window, and DOS would use it for the next requester of this process.
    self->pr_WindowPtr = nullptr;
    cvtest::RemoveTree(dir);
}

// A TLS table of the newest version with no calls: the certificate pages'
// loading of this test makes none.
struct LoadSpy {
    static inline AmiSSLIFace table = [] {
        AmiSSLIFace t{};
        t.Version = AMISSL_IFACE_VERSION;
        t.Size = sizeof t;
        return t;
    }();
    // These run on through the whole test without a reset, so the numbers expected below are
    // totals.
    static inline ULONG obtained = 0, loads = 0, sleeping = 0;
    static inline std::string dir;
    static APTR Obtain(IHost *)
    {
        ++obtained;
        return &table;
    }
    // Takes the place of a certificate page's load. It notes whether the application sleeps at
    // that moment, then makes one real scan, so loads and scans can be counted against each other.
    static void LoadCertificates(CVPrefsWindowData *data, AmiSSLIFace *)
    {
        ++loads;
        if (CV_GetAttr(data->Base->Application, MUIA_Application_Sleep))
            ++sleeping;
        std::vector<std::string> names;
        PrefsTls_ScanDirectory(data->Base, dir.c_str(), CollectName, &names);
    }
};

TEST_F(Security, ATlsPageLoadsAtItsFirstShowInEachWindow)
{
    LoadSpy::dir = cvtest::MakePeerDir("certs");
    IHost *ihost = base->IHost_;
    auto savedObtain = ihost->Host_ObtainTLS;
    auto savedScan = ihost->Host_OpenDirScan;
    // The spies go in before a window exists, so that the first show of a page already meets them.
    ScanSpy::real = savedScan;
    ScanSpy::opened = 0;
    ihost->Host_ObtainTLS = LoadSpy::Obtain;
    ihost->Host_OpenDirScan = ScanSpy::Count;
    base->TlsPages[TLS_PAGE_CA_CERTS].Load = LoadSpy::LoadCertificates;

    ASSERT_TRUE(MakeLoadedWindow());
    // The security page comes in between, so each return to the certificates is a new show and not
    // the same page chosen again.
    for (PrefsPageId id : {PAGE_CA_CERTS, PAGE_SECURITY, PAGE_CA_CERTS, PAGE_SECURITY, PAGE_CA_CERTS})
        ASSERT_TRUE(ShowPage(id));
    EXPECT_EQ(LoadSpy::loads, 1u);
    EXPECT_EQ(ScanSpy::opened, 1u) << "shown three times, scanned once";
    EXPECT_EQ(LoadSpy::sleeping, 1u) << "the application sleeps while a page loads";
    EXPECT_FALSE(CV_GetAttr(app, MUIA_Application_Sleep));
    EXPECT_EQ(LoadSpy::obtained, 1u);
    EXPECT_FALSE(CV_GetAttr(data->Pages[PAGE_CA_CERTS], MUIA_Disabled));

    // A window built anew loads again.
    MUI_DisposeObject(app);
    app = nullptr;
    ASSERT_TRUE(MakeLoadedWindow());
    ASSERT_TRUE(ShowPage(PAGE_CA_CERTS));
    // The library base is the same as before, so what remembers a page as loaded goes with the
    // window.
    EXPECT_EQ(LoadSpy::loads, 2u);
    EXPECT_EQ(ScanSpy::opened, 2u);

    // A table older than the pages' calls counts as none.
    LoadSpy::table.Version = 1;
    ASSERT_TRUE(ShowPage(PAGE_USER_CERTS));
    // One request for each of the two windows' certificate pages and one for this page. The table
    // is handed out and then turned down for its version, which ends as if there were no TLS at
    // all.
    EXPECT_EQ(LoadSpy::obtained, 3u) << "every load asks the host again";
    EXPECT_EQ(base->IAmiSSL, nullptr);
    EXPECT_TRUE(CV_GetAttr(data->Pages[PAGE_USER_CERTS], MUIA_Disabled));
    // The table is static and would keep the old version for whatever uses it next.
    LoadSpy::table.Version = AMISSL_IFACE_VERSION;

    ihost->Host_ObtainTLS = savedObtain;
    ihost->Host_OpenDirScan = savedScan;
    cvtest::RemoveTree(LoadSpy::dir);
}

}  // namespace
}  // namespace prefstest
