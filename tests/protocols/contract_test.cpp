// The protocol library contract as the host sees it: opening per fetch, the
// vectors that need no network, and what one opener may not see of another.
#include "common/host_fixture.h"
#include "interfaces/proto.h"
#include "protocols/protolib.h"

#include <string>

namespace {

class ProtoContract : public cvtest::HostTest, public ::testing::WithParamInterface<const char *> {
protected:
    struct Opened {
        Library *base = nullptr;
        ProtoIFace *iface = nullptr;
    };
    Opened Open(const char *name)
    {
        Opened o;
        o.base = OpenLibrary(name, 25);
        if (o.base)
            o.iface = GetInterfaceAs<ProtoIFace>(o.base, "main", 1);
        if (o.base && !o.iface) {
            CloseLibrary(o.base);
            o.base = nullptr;
        }
        return o;
    }
    void Close(Opened &o)
    {
        DropInterface(reinterpret_cast<Interface *>(o.iface));
        CloseLibrary(o.base);
        o = {};
    }
    void TearDown() override
    {
        DeleteVar("http_proxy_username", GVF_GLOBAL_ONLY);
        DeleteVar("http_proxy_password", GVF_GLOBAL_ONLY);
        cvtest::HostTest::TearDown();
    }
};

TEST_P(ProtoContract, OpensWithVersion25AndRefusesNewer)
{
    Opened o = Open(GetParam());
    ASSERT_NE(o.iface, nullptr);
    EXPECT_EQ(o.base->lib_Version, 25);
    EXPECT_EQ(IoErr(), 0);
    Close(o);
    EXPECT_EQ(OpenLibrary(GetParam(), 26), nullptr);
}

TEST_P(ProtoContract, HasFeatureAnswersOnlyTheHttpFeature)
{
    Opened o = Open(GetParam());
    ASSERT_NE(o.iface, nullptr);
    for (ULONG id : {0x0u, 0x1u, 0xFFu, 0x101u, 0x200u, 0xFFFFFFFFu})
        EXPECT_EQ(o.iface->Proto_HasFeature(o.iface, id), 0) << id;
    EXPECT_EQ(o.iface->Proto_HasFeature(o.iface, 0x100), 1);
    EXPECT_EQ(o.iface->Proto_Reserved(o.iface), 0);
    Close(o);
}

TEST_P(ProtoContract, OpenURLFailsWithAnErrorCodeAndReadFailsAfter)
{
    // Nothing listens on port 1: the fetch fails honestly, and so does every
    // read after it.
    Opened o = Open(GetParam());
    ASSERT_NE(o.iface, nullptr);
    CVTaskContext *tc = CurrentTaskContext();
    ProtoResponse *r = o.iface->Proto_OpenURL(o.iface, "http://127.0.0.1:1/", nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(IoErr(), 0);
    // The host must never find the instance of a failed open in its task
    // context: it would be freed with the library.
    EXPECT_EQ(tc->HttpsInstance, nullptr);
    char buf[8];
    EXPECT_EQ(o.iface->Proto_Read(o.iface, buf, sizeof buf), -1);
    EXPECT_EQ(o.iface->Proto_Read(o.iface, buf, sizeof buf), -1);
    Close(o);
}

INSTANTIATE_TEST_SUITE_P(Http, ProtoContract, ::testing::Values("https.protocol", "http.protocol"));

// What Proto_SetProxy keeps can only be seen from outside by the blocks it
// leaves in the instance's pool: the rule text, and the credentials when the
// DOS variables gave a usable login.
struct ProxyCase {
    const char *name;
    long userLength;  // -1: variable unset
    long passLength;  // -1: variable unset
    bool credentials;
};

class ProxyCredentials : public ProtoContract {};

void SetVarOfLength(const char *name, long length, char fill)
{
    if (length < 0)
        DeleteVar(name, GVF_GLOBAL_ONLY);
    else
        SetVar(name, std::string(static_cast<size_t>(length), fill).c_str(), -1, GVF_GLOBAL_ONLY);
}

TEST_F(ProxyCredentials, FormsCredentialsOnlyWithinTheLengthLimits)
{
    const ProxyCase cases[] = {
        {"no user variable", -1, 5, false},
        {"user without password", 4, -1, false},
        {"short login", 4, 6, true},
        {"empty user name", 0, 3, true},
        {"user of 127", 127, 1, true},
        {"user of 128", 128, 1, false},
        {"whole text of 254", 10, 243, true},
        {"whole text of 255", 10, 244, false},
        {"password cut by the buffer", 10, 400, false},
    };
    for (const ProxyCase &c : cases) {
        SetVarOfLength("http_proxy_username", c.userLength, 'u');
        SetVarOfLength("http_proxy_password", c.passLength, 'p');
        Opened o = Open("https.protocol");
        ASSERT_NE(o.iface, nullptr);
        APTR pool = reinterpret_cast<ProtoInstance *>(o.base)->Pool;
        size_t before = PoolLiveBlocks(pool);
        EXPECT_EQ(o.iface->Proto_SetProxy(o.iface, "PROXY 127.0.0.1:3128"), 1) << c.name;
        EXPECT_EQ(PoolLiveBlocks(pool) - before, c.credentials ? 2u : 1u) << c.name;
        // NULL forgets the rules and the credentials with them.
        EXPECT_EQ(o.iface->Proto_SetProxy(o.iface, nullptr), 0) << c.name;
        EXPECT_EQ(PoolLiveBlocks(pool), before) << c.name;
        Close(o);
    }
}

TEST_F(ProxyCredentials, NewRulesReplaceTheOldWithoutLeaking)
{
    SetVarOfLength("http_proxy_username", 3, 'u');
    SetVarOfLength("http_proxy_password", 3, 'p');
    Opened o = Open("http.protocol");
    ASSERT_NE(o.iface, nullptr);
    APTR pool = reinterpret_cast<ProtoInstance *>(o.base)->Pool;
    size_t before = PoolLiveBlocks(pool);
    EXPECT_EQ(o.iface->Proto_SetProxy(o.iface, "PROXY a:1"), 1);
    EXPECT_EQ(o.iface->Proto_SetProxy(o.iface, "PROXY b:2"), 1);
    EXPECT_EQ(PoolLiveBlocks(pool) - before, 2u);
    // Without the variables the next rules carry no stale credentials.
    DeleteVar("http_proxy_username", GVF_GLOBAL_ONLY);
    EXPECT_EQ(o.iface->Proto_SetProxy(o.iface, "PROXY c:3"), 1);
    EXPECT_EQ(PoolLiveBlocks(pool) - before, 1u);
    Close(o);
}

TEST_F(ProxyCredentials, FailedCopyKeepsTheEarlierRules)
{
    Opened o = Open("https.protocol");
    ASSERT_NE(o.iface, nullptr);
    APTR pool = reinterpret_cast<ProtoInstance *>(o.base)->Pool;
    ASSERT_EQ(o.iface->Proto_SetProxy(o.iface, "PROXY a:1"), 1);
    size_t before = PoolLiveBlocks(pool);
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(o.iface->Proto_SetProxy(o.iface, "PROXY b:2"), 0);
    ExecFailAllocation(pool, 0);
    EXPECT_EQ(PoolLiveBlocks(pool), before);
    Close(o);
}

TEST_F(ProtoContract, ResumeOffsetTakesOnlyPositiveOffsets)
{
    Opened o = Open("https.protocol");
    ASSERT_NE(o.iface, nullptr);
    EXPECT_EQ(o.iface->Proto_SetResumeOffset(o.iface, 0), 0);
    EXPECT_EQ(o.iface->Proto_SetResumeOffset(o.iface, -1), 0);
    EXPECT_EQ(o.iface->Proto_SetResumeOffset(o.iface, 1), 1);
    EXPECT_EQ(o.iface->Proto_SetResumeOffset(o.iface, QUAD(1) << 40), 1);
    EXPECT_EQ(o.iface->Proto_SetResumeOffset(o.iface, INT64_MIN), 0);
    Close(o);
}

// One opener is one fetch: nothing of one instance is seen by another.
TEST_F(ProtoContract, TwoOpenersShareNothing)
{
    Opened a = Open("https.protocol");
    Opened b = Open("https.protocol");
    ASSERT_NE(a.iface, nullptr);
    ASSERT_NE(b.iface, nullptr);
    EXPECT_NE(a.base, b.base);
    EXPECT_NE(a.iface, b.iface);
    APTR poolA = reinterpret_cast<ProtoInstance *>(a.base)->Pool;
    APTR poolB = reinterpret_cast<ProtoInstance *>(b.base)->Pool;
    ASSERT_NE(poolA, poolB);
    EXPECT_STREQ(PoolName(poolA), "Corvane HTTPS Protocol");
    size_t beforeB = PoolLiveBlocks(poolB);
    EXPECT_EQ(a.iface->Proto_SetProxy(a.iface, "PROXY a:1"), 1);
    EXPECT_EQ(PoolLiveBlocks(poolB), beforeB);
    Close(a);
    // b still works after a is gone.
    EXPECT_EQ(b.iface->Proto_SetProxy(b.iface, "PROXY b:1"), 1);
    Close(b);

    Opened h = Open("http.protocol");
    ASSERT_NE(h.iface, nullptr);
    EXPECT_STREQ(PoolName(reinterpret_cast<ProtoInstance *>(h.base)->Pool), "Corvane HTTP Protocol");
    Close(h);
}

TEST_F(ProtoContract, ManyOpensAndClosesLeaveNoLiveBlock)
{
    // Warm up once: the host interface is made on first use and lives on.
    Opened w = Open("https.protocol");
    Close(w);
    size_t blocks = ExecLiveBlocks();
    size_t bases = LiveLibraryBases();
    for (int i = 0; i < 1000; ++i) {
        Opened o = Open(i % 2 ? "https.protocol" : "http.protocol");
        ASSERT_NE(o.iface, nullptr);
        o.iface->Proto_SetProxy(o.iface, "PROXY 127.0.0.1:1");
        o.iface->Proto_SetResumeOffset(o.iface, 10);
        Close(o);
    }
    EXPECT_EQ(ExecLiveBlocks(), blocks);
    EXPECT_EQ(LiveLibraryBases(), bases);
}

TEST_F(ProtoContract, EveryFailedAllocationFailsCleanly)
{
    SetVar("http_proxy_username", "user", -1, GVF_GLOBAL_ONLY);
    SetVar("http_proxy_password", "secret", -1, GVF_GLOBAL_ONLY);
    Opened w = Open("https.protocol");
    Close(w);
    size_t blocks = ExecLiveBlocks();
    bool completed = false;
    for (ULONG n = 1; n < 64 && !completed; ++n) {
        size_t start = ExecAllocationCount();
        ExecFailAllocation(nullptr, n);
        Opened o = Open("https.protocol");
        if (o.iface) {
            o.iface->Proto_SetProxy(o.iface, "PROXY 127.0.0.1:1");
            Close(o);
        } else {
            EXPECT_EQ(o.base, nullptr);
        }
        // When fewer allocations were made than n, every one has been failed once.
        completed = ExecAllocationCount() - start < n;
        ExecFailAllocation(nullptr, 0);
        EXPECT_EQ(ExecLiveBlocks(), blocks) << "failing allocation " << n;
    }
    EXPECT_TRUE(completed);
}

TEST_F(ProtoContract, OpenFailsWithoutTheHostInterfaceOrContext)
{
    size_t blocks = ExecLiveBlocks();
    // A host base that offers no "main" interface.
    static const Interface kEmpty{};
    static const Resident kNoMain = {RTC_MATCHWORD, "nohost", 1, RTF_SHARED_BASE, sizeof(CVHostBase), "other",
                                     &kEmpty, sizeof(kEmpty), nullptr, nullptr, nullptr};
    Library *fake = CreateLibrary(&kNoMain);
    ASSERT_NE(fake, nullptr);
    CVTaskContext *ctx = CurrentTaskContext();
    ctx->HostBase = reinterpret_cast<CVHostBase *>(fake);
    EXPECT_EQ(OpenLibrary("https.protocol", 25), nullptr);
    ctx->HostBase = host;
    DeleteLibrary(fake);

    FindTask(nullptr)->tc_UserData = nullptr;
    EXPECT_EQ(OpenLibrary("http.protocol", 25), nullptr);
    FindTask(nullptr)->tc_UserData = ctx;
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}
}  // namespace
