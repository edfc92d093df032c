// The preferences window: the three fixed orders of the pages, applying
// with the change mask over the scripted host, what the host sees when it
// hears of a change, running out of memory, the buttons and the open groups.
#include "prefs_fixture.h"

#include "host/prefsfields.h"

#include <cstring>
#include <utility>

namespace prefstest {
namespace {

// What the recording rows saw.
struct Record {
    // Page names in the order their callbacks ran, one list for each kind of callback.
    std::vector<std::string> created, loaded, stored, installed;
    // The change mask a page's RecordTo will answer, set by a test before it applies; zero means
    // that the page reports no change.
    ULONG bits[PAGE_COUNT] = {};
    // Starts true and can just be cleared, so a single page stored without the lock is enough to
    // show.
    bool lockHeldInToPrefs = true;
    CVHostBase *host = nullptr;
};
// The page callbacks are plain function pointers without a user argument, so they reach the
// running test's record through this pointer. It must be set before a window is made.
Record *g_record = nullptr;

// The page number is a template argument because the callback is not told which page it serves;
// each number gives a function of its own. An empty group is enough as the page.
template <ULONG I>
Object *RecordCreate(CVPrefsWindowData *)
{
    g_record->created.push_back(kPrefsPages[I].Name);
    return MUI_NewObject(MUIC_Group);
}
template <ULONG I>
void RecordFrom(CVPrefsWindowData *, const CVPrefs *)
{
    g_record->loaded.push_back(kPrefsPages[I].Name);
}
// Besides noting the call, this compares the lock's owner with the running task, because pages
// have to be stored while the host's record is locked. The returned mask is the one the test
// chose.
template <ULONG I>
ULONG RecordTo(CVPrefsWindowData *, CVPrefs *, const CVPrefs *)
{
    g_record->stored.push_back(kPrefsPages[I].Name);
    if (g_record->host->PrefsLock.ss_Owner != FindTask(nullptr))
        g_record->lockHeldInToPrefs = false;
    return g_record->bits[I];
}
template <ULONG I>
void RecordInstalled(CVPrefsWindowData *, CVPrefs *)
{
    g_record->installed.push_back(kPrefsPages[I].Name);
}

// Replaces the whole page table in one fold over the page numbers. The two closing zeros of a row
// are its first gadget slot and its slot count, as these pages keep no gadgets.
template <ULONG... I>
void InstallRecordingRows(PrefsBase *base, std::integer_sequence<ULONG, I...>)
{
    ((base->Pages[I] = PrefsPage{kPrefsPages[I].Name, RecordCreate<I>, RecordFrom<I>, RecordTo<I>, RecordInstalled<I>,
                                 0, 0}),
     ...);
}

// Runs the window with recording pages over the scripted host. Tests that need the real pages copy
// kPrefsPages back into the base before they make the window.
class Window : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        record.host = host;
        g_record = &record;
        // The rows must be in place before a window exists, because its creation already runs
        // their create callbacks.
        InstallRecordingRows(base, std::make_integer_sequence<ULONG, PAGE_COUNT>());
        Doubles().on = true;
        // The current record as a copy of itself, so that a replaced record
        // and its replacement take the same blocks.
        CVPrefs *copy = HostDupPrefs(host->Prefs);
        // The copy is checked before the current record is freed, so a failed copy leaves the host
        // with a valid record.
        ASSERT_NE(copy, nullptr);
        HostFreePrefs(host->Prefs);
        host->Prefs = copy;
    }
    void TearDown() override
    {
        // The fixture is torn down while g_record still points at the record, so a callback that
        // runs on the way finds its target.
        PrefsTest::TearDown();
        g_record = nullptr;
    }
    // Tries the lock without waiting and gives it back at once, so the check can neither hang nor
    // change who holds it.
    bool SemaphoreFree()
    {
        if (!AttemptSemaphore(&host->PrefsLock))
            return false;
        ReleaseSemaphore(&host->PrefsLock);
        return true;
    }
    // The masks are kept for the application, so they must be read before app is disposed of.
    std::vector<ULONG> Masks() { return HostApplicationPrefsChanges(app); }
    Record record;
};

TEST_F(Window, PagesAreBuiltLoadedAndStoredInTheirFixedOrders)
{
    ASSERT_TRUE(MakeLoadedWindow());
    // Pages are created in the order of their numbers, which is also the order of the table.
    const std::vector<std::string> created = {
        "general", "general options", "paths", "MIME types", "interface", "button bar", "template list",
        "first action list", "second action list", "menu editor", "HTML", "fonts", "HTML options", "HTML extras",
        "security", "CA certificates", "client certificates", "ciphers", "network", "proxy", "mail",
        "network options", "cache", "user details", "rule list", "profile list"};
    const std::vector<std::string> loaded = {
        "menu editor", "button bar", "first action list", "network", "MIME types", "security", "user details",
        "mail", "paths", "HTML options", "general", "interface", "general options", "cache", "proxy", "rule list",
        "fonts", "CA certificates", "client certificates", "ciphers", "HTML", "second action list", "HTML extras",
        "network options", "template list", "profile list"};
    // Differs from the loading order in one place: MIME types is loaded fifth but stored
    // twenty-second, after the second action list. The other 25 pages keep their order.
    const std::vector<std::string> stored = {
        "menu editor", "button bar", "first action list", "network", "security", "user details", "mail", "paths",
        "HTML options", "general", "interface", "general options", "cache", "proxy", "rule list", "fonts",
        "CA certificates", "client certificates", "ciphers", "HTML", "second action list", "MIME types",
        "HTML extras", "network options", "template list", "profile list"};
    EXPECT_EQ(record.created, created);
    EXPECT_EQ(record.loaded, loaded);
    // One page has to report a change, because without one no record is installed and the
    // installed list would stay empty.
    record.bits[PAGE_CACHE] = 0x2;
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_EQ(record.stored, stored);
    EXPECT_TRUE(record.lockHeldInToPrefs);
    EXPECT_EQ(record.installed, stored) << "every step after the install, in the same order";
}

TEST_F(Window, TheUntouchedTableHasEmptyPagesThatReportNoChange)
{
    // Puts the real page table back over the recording rows; it has to happen before the window
    // builds its pages.
    std::memcpy(base->Pages, kPrefsPages, sizeof base->Pages);
    ASSERT_TRUE(MakeLoadedWindow());
    for (ULONG i = 0; i < PAGE_COUNT; ++i) {
        ASSERT_NE(data->Pages[i], nullptr) << i;
        if (kPrefsPages[i].GadgetCount || i == PAGE_MIME_TYPES || i == PAGE_CIPHERS ||
            i == PAGE_CA_CERTS)
            continue;  // a page that is built: its own tests show its gadgets
        auto *members = reinterpret_cast<MinList *>(CV_GetAttr(data->Pages[i], MUIA_Group_ChildList));
        ASSERT_NE(members, nullptr) << i;
        // NextObject moves the state along the child list, so the first call gives the only member
        // and the second must give null.
        APTR state = members->mlh_Head;
        Object *only = NextObject(&state);
        ASSERT_NE(only, nullptr);
        EXPECT_STREQ(OCLASS(only)->cl_ID, MUIC_Rectangle) << "page " << i << " holds no gadget";
        EXPECT_EQ(NextObject(&state), nullptr) << "page " << i;
    }
    // Without a change Apply has to leave the very same record in place, so the pointer is
    // compared and not the contents.
    CVPrefs *before = host->Prefs;
    EXPECT_EQ(Apply(), 0u);
    EXPECT_EQ(host->Prefs, before);
    EXPECT_TRUE(Doubles().applies.empty());
}

struct ApplyCase {
    const char *name;
    // What Apply returns: 0 when nothing was applied, 0xFFFF when it failed, otherwise the
    // combined change mask.
    ULONG result;
    bool installed;
    // How often the host's two steps ran. A refused ApplyPrefs gives 1 and 0, since CommitPrefs
    // follows only after success; a refused CommitPrefs gives 1 and 1.
    size_t applies, commits;
    bool oldSurvives;  // only when installed
};

TEST_F(Window, ApplyTable)
{
    enum Setup { NoEdit, ChangedFlag, RowFails, CopyFails, ApplyRefused, CommitRefused, KeepWord, BeforeLoad };
    // The window's own Changed flag adds 0x20 to the mask. In the keep word row the interface page
    // adds 0x1, which makes 0x21. Before any load the flag is set as well, yet Apply answers 0 and
    // touches nothing.
    const struct {
        Setup setup;
        ApplyCase expect;
    } cases[] = {
        {NoEdit, {"no edit", 0, false, 0, 0, false}},
        {ChangedFlag, {"changed flag", 0x20, true, 1, 1, false}},
        {RowFails, {"a row gives 0xFFFF", 0xFFFF, false, 0, 0, false}},
        {CopyFails, {"the copy fails", 0xFFFF, false, 0, 0, false}},
        {ApplyRefused, {"ApplyPrefs refuses", 0xFFFF, false, 1, 0, false}},
        {CommitRefused, {"CommitPrefs refuses", 0xFFFF, false, 1, 1, false}},
        {KeepWord, {"old keep word 1", 0x21, true, 1, 1, true}},
        {BeforeLoad, {"before any load", 0, false, 0, 0, false}},
    };
    // Blocks one copy of the record takes.
    size_t b0 = ExecLiveBlocks();
    // A throwaway copy measures how many blocks a record takes; the count is needed where the old
    // record outlives its replacement.
    CVPrefs *probe = HostDupPrefs(host->Prefs);
    size_t copyBlocks = ExecLiveBlocks() - b0;
    HostFreePrefs(probe);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.expect.name);
        record = Record{};
        record.host = host;
        // Fresh doubles bring back the default results, so a refusal set up for one row does not
        // reach the next.
        Doubles() = HostPrefsDoubles{};
        Doubles().on = true;
        if (c.setup == BeforeLoad)
            ASSERT_TRUE(MakeWindow());
        else
            ASSERT_TRUE(MakeLoadedWindow());
        // Read anew for each row, because a successful row leaves a different record installed.
        CVPrefs *old = host->Prefs;
        // Words of the host's and of pages nobody builds: a copy carries them.
        old->host_4 = 0x11223344;
        old->reserved_584 = 0x584;
        old->GestureThreshold = 4;
        old->GesturesEnabled = TRUE;
        switch (c.setup) {
        case NoEdit: break;
        case ChangedFlag: data->Changed = 1; break;
        // The cache page is stored after the paths page and reports an ordinary change. The result
        // must still be 0xFFFF, so a later mask does not hide the failure.
        case RowFails:
            record.bits[PAGE_PATHS] = 0xFFFF;
            record.bits[PAGE_CACHE] = 0x2;
            break;
        case CopyFails: data->Changed = 1; break;
        case ApplyRefused: data->Changed = 1; Doubles().applyResult = 0; break;
        case CommitRefused: data->Changed = 1; Doubles().commitResult = 0; break;
        case KeepWord:
            // A nonzero Keep in the old record means it is not freed when its replacement is
            // installed.
            old->Keep = 1;
            data->Changed = 1;
            record.bits[PAGE_INTERFACE] = 0x1;
            break;
        case BeforeLoad: data->Changed = 1; break;
        }
        // Counted after the window and the row's settings are ready, so the difference shows what
        // Apply alone took or gave back.
        size_t before = ExecLiveBlocks();
        // The very next allocation fails, which hits the copy of the record. It is armed this late
        // so that building the window is not affected.
        if (c.setup == CopyFails)
            ExecFailAllocation(nullptr, 1);
        IPTR result = Apply();
        ExecFailAllocation(nullptr, 0);
        EXPECT_EQ(result, c.expect.result);
        EXPECT_TRUE(SemaphoreFree());
        EXPECT_EQ(Doubles().applies.size(), c.expect.applies);
        EXPECT_EQ(Doubles().commits.size(), c.expect.commits);
        // The host must be called with the lock held and be given the old record, which therefore
        // still has to exist at that time.
        for (const HostPrefsCall &call : Doubles().applies) {
            EXPECT_TRUE(call.ownsLock);
            EXPECT_EQ(call.oldPrefs, old);
        }
        for (const HostPrefsCall &call : Doubles().commits) {
            EXPECT_TRUE(call.ownsLock);
            EXPECT_EQ(call.flags, 0u);
        }
        if (c.setup == RowFails) {
            EXPECT_EQ(record.stored.size(), size_t(PAGE_COUNT)) << "the other rows still ran";
        }
        if (c.expect.installed) {
            // An assertion rather than an expectation, because the next line reads the first
            // entry.
            ASSERT_EQ(Doubles().applies.size(), 1u);
            CVPrefs *installed = Doubles().applies[0].newPrefs;
            EXPECT_EQ(host->Prefs, installed);
            EXPECT_NE(installed, old);
            // The application hears of the change exactly once, with the same mask that Apply
            // returned.
            EXPECT_EQ(Masks(), std::vector<ULONG>{c.expect.result});
            if (c.expect.oldSurvives) {
                EXPECT_EQ(ExecLiveBlocks(), before + copyBlocks);
                // Nothing edited a field: the copy is the old record, word for word.
                installed->Keep = old->Keep;
                // Keep was made equal just before, so it cannot turn up in the list; any other
                // difference is a field the copy lost or altered.
                for (const PrefsDifference &d : HostPrefsDiff(old, installed))
                    ADD_FAILURE() << d.path << ": " << d.a << " / " << d.b;
                EXPECT_EQ(installed->host_4, 0x11223344u);
                EXPECT_EQ(installed->reserved_584, 0x584u);
                EXPECT_EQ(installed->GestureThreshold, 4u);
                // After the install the kept record is no longer the host's current one, so the
                // test has to free it.
                HostFreePrefs(old);
                // Making the two equal had put 1 into the installed record. With that left in, it
                // would survive a later replacement.
                installed->Keep = 0;
            } else {
                // The new copy and the freed old record take the same number of blocks, so the
                // total does not move.
                EXPECT_EQ(ExecLiveBlocks(), before) << "the old record went";
            }
            EXPECT_EQ(record.installed.size(), size_t(PAGE_COUNT));
        } else {
            EXPECT_EQ(host->Prefs, old);
            EXPECT_EQ(ExecLiveBlocks(), before) << "the copy went";
            EXPECT_TRUE(Masks().empty());
            EXPECT_TRUE(record.installed.empty()) << "no step of an install that did not happen";
            EXPECT_EQ(old->host_4, 0x11223344u);
        }
        // The window goes with its application. It has to be gone before the next row, because a
        // second window is refused while one exists.
        MUI_DisposeObject(app);
        app = nullptr;
    }
}

TEST_F(Window, WhenTheHostHearsOfAChangeTheNewRecordIsInstalledAndFree)
{
    ASSERT_TRUE(MakeLoadedWindow());
    // A snapshot taken inside the notification, since the state after Apply returns would not show
    // the order of events. The hook finds it through h_Data.
    struct Seen {
        CVHostBase *host;
        int calls = 0;
        CVPrefs *current = nullptr;
        bool free = false;
        size_t installedSteps = 0;
    } seen{host};
    Hook hook = {{nullptr, nullptr},
                 [](Hook *h, APTR, APTR) -> IPTR {
                     auto *s = static_cast<Seen *>(h->h_Data);
                     ++s->calls;
                     s->current = s->host->Prefs;
                     // Tried without waiting, because a lock still held by another owner would
                     // otherwise block the notification.
                     s->free = AttemptSemaphore(&s->host->PrefsLock) != 0;
                     if (s->free)
                         ReleaseSemaphore(&s->host->PrefsLock);
                     // The number of install steps finished so far; a full count means that the
                     // pages were done before the application was told.
                     s->installedSteps = g_record->installed.size();
                     return 0;
                 },
                 nullptr, &seen};
    // The number 2 counts the values that follow, the method and the hook.
    DoMethod(app, MUIM_Notify, MUIA_CVApplication_PrefsChanged, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook,
             &hook);
    record.bits[PAGE_GENERAL] = 0x2;
    record.bits[PAGE_HTML] = 0x80;
    EXPECT_EQ(Apply(), 0x82u);
    // Two pages changed, 0x2 and 0x80, but they are reported together in one notification with the
    // mask 0x82.
    ASSERT_EQ(seen.calls, 1);
    ASSERT_EQ(Doubles().applies.size(), 1u);
    EXPECT_EQ(seen.current, Doubles().applies[0].newPrefs);
    EXPECT_TRUE(seen.free);
    EXPECT_EQ(seen.installedSteps, size_t(PAGE_COUNT));
    // The hook and the snapshot live on this function's stack, so the notification must be removed
    // before they go out of scope.
    DoMethod(app, MUIM_KillNotify, MUIA_CVApplication_PrefsChanged);
}

TEST_F(Window, CreationOutOfMemoryLeavesNothingAndApplyKeepsTheRecord)
{
    // The real pages are used here, so that the failures also hit the allocations made while
    // building their gadgets.
    std::memcpy(base->Pages, kPrefsPages, sizeof base->Pages);
    size_t blocks = ExecLiveBlocks(), live = MUI_LiveObjects();
    int failures = 0;
    Object *made = nullptr;
    // Lets the first allocation fail, then the second, and so on until a window comes out. Each
    // attempt thus breaks off at a later point of the creation, and the bound keeps the loop
    // finite.
    for (ULONG nth = 1; nth < 2000; ++nth) {
        ExecFailAllocation(nullptr, nth);
        made = NewObject(mcc->mcc_Class, nullptr);
        // Disarmed at once, so the counting and the next attempt start without a pending failure.
        ExecFailAllocation(nullptr, 0);
        if (made)
            break;
        ++failures;
        ASSERT_EQ(MUI_LiveObjects(), live) << "allocation " << nth;
        ASSERT_EQ(ExecLiveBlocks(), blocks) << "allocation " << nth;
        // A pointer left here would make the following attempts fail as second windows, whatever
        // the allocation did.
        ASSERT_EQ(base->WindowData, nullptr) << "allocation " << nth;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_GE(failures, 5);  // the tree, the list view, the groups and the buttons
    // This window was not made through the fixture's helper, so its members are filled in by hand
    // for Apply and the teardown.
    window = made;
    data = static_cast<CVPrefsWindowData *>(INST_DATA(mcc->mcc_Class, window));
    app = HostNewApplication(host, window);
    ASSERT_NE(app, nullptr);
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
    // Gives Apply something to do. The flag has to outlast the failed attempts, or a later one
    // would answer 0 instead of 0x20.
    data->Changed = 1;
    CVPrefs *old = host->Prefs;
    // The same sweep over Apply: a failed attempt must leave the old record installed, no blocks
    // behind and the lock released.
    for (ULONG nth = 1; nth < 200; ++nth) {
        size_t before = ExecLiveBlocks();
        ExecFailAllocation(nullptr, nth);
        IPTR result = Apply();
        ExecFailAllocation(nullptr, 0);
        if (result != 0xFFFF) {
            EXPECT_EQ(result, 0x20u);
            break;
        }
        ASSERT_EQ(host->Prefs, old) << "allocation " << nth;
        ASSERT_EQ(ExecLiveBlocks(), before) << "allocation " << nth;
        ASSERT_TRUE(SemaphoreFree());
    }
    // Shows that the loop ended with an install and did not just run out of attempts.
    EXPECT_NE(host->Prefs, old);
}

TEST_F(Window, ButtonsAndTheCloseGadgetSetTheResult)
{
    ASSERT_TRUE(MakeLoadedWindow());
    struct {
        const char *what;
        Object *gadget;
        IPTR result;
    } const cases[] = {
        {"confirm", data->ConfirmButton, 1},
        {"cancel", data->CancelButton, 0},
        {"close gadget", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a value that none of the cases produces, so an unchanged 7 would show that
        // the gadget did nothing.
        SetAttrs(window, MUIA_CVPreferences_Result, 7);
        IPTR seen = 99;
        // The 3 counts the method, the trigger value and the address. WriteLong stores 32 bits,
        // which is why seen is compared as a LONG below.
        DoMethod(window, MUIM_Notify, MUIA_CVPreferences_Result, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong,
                 MUIV_TriggerValue, &seen);
        // A row without a gadget stands for the window's close gadget, which has the same result
        // as cancel.
        ASSERT_TRUE(c.gadget ? MuiTestPress(c.gadget) : MuiTestClose(window));
        MuiTestPump(app);
        EXPECT_EQ(CV_GetAttr(window, MUIA_CVPreferences_Result), c.result);
        EXPECT_EQ(LONG(seen), LONG(c.result));
        // The notification holds the address of seen, which ends with this pass of the loop.
        DoMethod(window, MUIM_KillNotify, MUIA_CVPreferences_Result);
    }
}

TEST_F(Window, OpenGroupsOpensTheChosenGroupRowsAndReportsTheOpenOnes)
{
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_EQ(CV_GetAttr(window, MUIA_CVPreferences_OpenGroups), 0u) << "groups start closed";
    // 5 has bits 0 and 2 set, which open the groups General and HTML.
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 5);
    EXPECT_EQ(CV_GetAttr(window, MUIA_CVPreferences_OpenGroups), 5u);
    std::vector<std::string> open;
    // Walks the top level of the tree until GetEntry returns null and collects the names of open
    // nodes. This checks the tree itself, not just the number the window reports.
    for (LONG i = 0;; ++i) {
        auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(data->PageTree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
        if (!tn)
            break;
        if (tn->tn_Flags & TNF_OPEN)
            open.push_back(static_cast<PageTreeNode *>(tn->tn_User)->Name);
    }
    EXPECT_EQ(open, (std::vector<std::string>{"General", "\x1b" "3HTML"}));
    // A clear bit leaves its row as it is.
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 2);
    // Setting 2 opens one more group and closes none, so 5 and 2 add up to 7.
    EXPECT_EQ(CV_GetAttr(window, MUIA_CVPreferences_OpenGroups), 7u);
}

TEST_F(Window, OneWindowAtATimeAndItsDataGoesWithIt)
{
    ASSERT_TRUE(MakeWindow());
    EXPECT_EQ(base->WindowData, data);
    EXPECT_EQ(base->ShowHooks[SHOW_RULES].h_Data, data);
    EXPECT_EQ(NewObject(mcc->mcc_Class, nullptr), nullptr) << "a second window";
    // The refused second window must not clear or replace the data pointer of the one that is
    // open.
    EXPECT_EQ(base->WindowData, data);
    MUI_DisposeObject(app);
    app = nullptr;
    // Nothing in the base may point into the window's data once it is gone: the pointer, the hook
    // data and the blank page are all cleared.
    EXPECT_EQ(base->WindowData, nullptr);
    EXPECT_EQ(base->ShowHooks[SHOW_RULES].h_Data, nullptr);
    EXPECT_EQ(base->BlankPage, nullptr);
    ASSERT_TRUE(MakeWindow()) << "after the first is gone";
}

TEST_F(Window, AFailedPageDisposesThePagesBuiltAndClearsItsGadgets)
{
    // The fonts page keeps two gadgets in slots 10 and 11 and then fails,
    // as a group does that was given a NULL child.
    base->Pages[PAGE_FONTS] = PrefsPage{"fonts",
                                        [](CVPrefsWindowData *d) -> Object * {
                                            d->Gadgets[10] = MUI_NewObject(MUIC_Rectangle);
                                            d->Gadgets[11] = MUI_NewObject(MUIC_Rectangle);
                                            // The disposed objects leave stale pointers in their
                                            // slots. The closing 10 and 2 of the row name the
                                            // first slot and the count, so slots 10 and 11 are the
                                            // ones to clear when the page fails.
                                            MUI_DisposeObject(d->Gadgets[10]);
                                            MUI_DisposeObject(d->Gadgets[11]);
                                            return nullptr;
                                        },
                                        RecordFrom<PAGE_FONTS>, RecordTo<PAGE_FONTS>, nullptr, 10, 2};
    size_t live = MUI_LiveObjects();
    EXPECT_EQ(NewObject(mcc->mcc_Class, nullptr), nullptr);
    // The pages built before the fonts page were live objects, so an unchanged count shows that
    // they were disposed of.
    EXPECT_EQ(MUI_LiveObjects(), live);
    EXPECT_EQ(base->WindowData, nullptr);
    // Pages are built in the order of their numbers and this row records nothing itself, so the
    // count equals the number of the failed page.
    EXPECT_EQ(record.created.size(), size_t(PAGE_FONTS)) << "the build stopped at the failed page";
}

// ---------------------------------------------------------------- field routines

class Fields : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        // Two separate copies let a field routine compare with the old record and write into the
        // new one, while the host's own record stays untouched.
        oldPrefs = HostDupPrefs(host->Prefs);
        newPrefs = HostDupPrefs(host->Prefs);
        ASSERT_NE(oldPrefs, nullptr);
        ASSERT_NE(newPrefs, nullptr);
        mark = MUI_NewObject(MUIC_Image, MUIA_InputMode, MUIV_InputMode_Toggle, MUIA_Image_Spec, MUII_CheckMark);
        ASSERT_NE(mark, nullptr);
    }
    void TearDown() override
    {
        // The checkmark belongs to no window, so the test has to dispose of it.
        MUI_DisposeObject(mark);
        HostFreePrefs(oldPrefs);
        HostFreePrefs(newPrefs);
        PrefsTest::TearDown();
    }
    CVPrefs *oldPrefs = nullptr, *newPrefs = nullptr;
    Object *mark = nullptr;
};

TEST_F(Fields, TruthValuesDecideWhetherACheckmarkChanged)
{
    // Any nonzero old value counts as true: 5 with a selected mark is no change, although a plain
    // comparison of 5 with 1 would differ. Inverted rows turn the meaning round, so an old 0 shows
    // a selected mark, and clearing it writes TRUE.
    const struct {
        BOOL old;
        bool inverted;
        IPTR selected;
        ULONG bits;
        BOOL written;  // 99: not written
    } cases[] = {
        {0, false, FALSE, 0, 99},   {0, false, TRUE, 0x2, TRUE},  {1, false, TRUE, 0, 99},
        {1, false, FALSE, 0x2, FALSE}, {5, false, TRUE, 0, 99},   {5, false, FALSE, 0x2, FALSE},
        {0, true, TRUE, 0, 99},     {0, true, FALSE, 0x2, TRUE},  {1, true, FALSE, 0, 99},
        {1, true, TRUE, 0x2, FALSE}, {5, true, TRUE, 0x2, FALSE}, {5, true, FALSE, 0, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "old " << c.old << (c.inverted ? " inverted" : "") << " selected "
                                        << c.selected);
        oldPrefs->NetworkInverted_768 = c.old;
        // 99 is neither truth value, so finding it afterwards proves that the routine left the
        // field alone.
        newPrefs->NetworkInverted_768 = 99;
        if (c.inverted)
            PrefsLoad_InvertedBool(mark, c.old);
        else
            PrefsLoad_Bool(mark, c.old);
        // Comparing the truth value with the inverted flag turns it round when the flag is set: 5
        // is true, so its inverted mark is loaded as cleared.
        EXPECT_EQ(CV_GetAttr(mark, MUIA_Selected) != 0, (c.old != 0) != c.inverted) << "as loaded";
        CV_SetAttr(mark, MUIA_Selected, c.selected);
        ULONG bits = c.inverted ? PrefsField_InvertedBool(mark, newPrefs, oldPrefs, &CVPrefs::NetworkInverted_768, 0x2)
                                : PrefsField_Bool(mark, newPrefs, oldPrefs, &CVPrefs::NetworkInverted_768, 0x2);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(newPrefs->NetworkInverted_768, c.written);
    }
}

TEST_F(Fields, NumbersIndicesAndStrings)
{
    Object *slider = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, 1, MUIA_Numeric_Max, 32, MUIA_Numeric_Value, 8);
    Object *string = MUI_NewObject(MUIC_String, MUIA_String_Contents, "");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(string, nullptr);
    // The slider also stands at 8, so nothing is reported. The 0 put into the new record shows
    // that an unchanged number is not written either.
    oldPrefs->NetworkSlider_40 = 8;
    newPrefs->NetworkSlider_40 = 0;
    EXPECT_EQ(PrefsField_Integer(slider, MUIA_Numeric_Value, newPrefs, oldPrefs, &CVPrefs::NetworkSlider_40, 0x2001), 0u);
    EXPECT_EQ(newPrefs->NetworkSlider_40, 0u);
    CV_SetAttr(slider, MUIA_Numeric_Value, 9);
    EXPECT_EQ(PrefsField_Integer(slider, MUIA_Numeric_Value, newPrefs, oldPrefs, &CVPrefs::NetworkSlider_40, 0x2001),
              0x2001u);
    EXPECT_EQ(newPrefs->NetworkSlider_40, 9u);

    // The cycle gadget keeps using this array while it lives, so the array must not go away before
    // the gadget.
    static CONST_STRPTR entries[] = {"a", "b", "c", nullptr};
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, entries,
                                  MUIA_Cycle_Active, 2);
    ASSERT_NE(cycle, nullptr);
    oldPrefs->HtmlOptionsCycle_24 = 0;
    EXPECT_EQ(PrefsField_Index(cycle, MUIA_Cycle_Active, newPrefs, oldPrefs, &CVPrefs::HtmlOptionsCycle_24, 0x2), 0x2u);
    EXPECT_EQ(newPrefs->HtmlOptionsCycle_24, 2u);

    // A missing text is the empty text; a differing one is copied into new's pool.
    oldPrefs->PathsDir_948 = nullptr;
    newPrefs->PathsDir_948 = nullptr;
    EXPECT_EQ(PrefsField_String(string, newPrefs, oldPrefs, &CVPrefs::PathsDir_948, 0x2), 0u);
    EXPECT_EQ(newPrefs->PathsDir_948, nullptr);
    CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>("Work:"));
    // Just the new record's pool is made to fail, since that is where the copy of the text is
    // allocated. The routine then answers 0xFFFF and the field stays null.
    ExecFailAllocation(newPrefs->Pool, 1);
    EXPECT_EQ(PrefsField_String(string, newPrefs, oldPrefs, &CVPrefs::PathsDir_948, 0x2), 0xFFFFu);
    ExecFailAllocation(newPrefs->Pool, 0);
    EXPECT_EQ(newPrefs->PathsDir_948, nullptr);
    // The same call succeeds once the pool works again, so the failed attempt left nothing behind
    // that would count as already stored.
    EXPECT_EQ(PrefsField_String(string, newPrefs, oldPrefs, &CVPrefs::PathsDir_948, 0x2), 0x2u);
    ASSERT_NE(newPrefs->PathsDir_948, nullptr);
    EXPECT_STREQ(newPrefs->PathsDir_948, "Work:");
    EXPECT_EQ(HostPrefsCheck(newPrefs), "") << "the copy lies in new's pool";
    // These gadgets were not added to a group or to the fixture, so they are disposed of here.
    MUI_DisposeObject(slider);
    MUI_DisposeObject(string);
    MUI_DisposeObject(cycle);
}

}  // namespace
}  // namespace prefstest
