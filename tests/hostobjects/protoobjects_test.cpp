// The host's owner and request objects answer the handlers' methods as the
// host would, and keep a record the tests can read.
#include "common/host_fixture.h"
#include "host/protoobjects.h"

#include <cstring>

namespace {

// Plays the part of a protocol handler: calls the host's owner and request objects through
// DoMethod and GetAttr, then checks the answers and the state behind them. Tests usually fill in
// that state first, such as scripted logins or post data, and afterwards read the recorded calls
// and the counts of items not yet released. The fixture gives each test a fresh owner and request,
// made after the base fixture is up and disposed of before it goes down. The last test needs
// neither object and checks error texts alone.
class HostObjects : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        owner = NewProtoOwner();
        request = NewProtoRequest();
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(request, nullptr);
    }
    void TearDown() override
    {
        DisposeObject(request);
        DisposeObject(owner);
        cvtest::HostTest::TearDown();
    }
    Object *owner = nullptr;
    Object *request = nullptr;
};

TEST_F(HostObjects, StatusReportsAreRecordedWithTheirTexts)
{
    std::vector<IPTR> seen;
    // The callback refers to a local of this test while the owner lives until TearDown, so no
    // status may be reported after the body returns.
    OwnerState(owner)->OnStatus = [&](const ProtoCall &c) { seen.push_back(c.Words[0]); };
    DoMethod(owner, CVM_ProtoStatus, PROTOSTATUS_RESOLVING, "example.test");
    DoMethod(owner, CVM_ProtoStatus, PROTOSTATUS_CONNECTING, "HTTP", "example.test", 127, 0, 0, 1);
    DoMethod(owner, CVM_ProtoStatus, PROTOSTATUS_REPLY);
    const auto &calls = OwnerState(owner)->Calls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Texts, std::vector<std::string>{"example.test"});
    EXPECT_EQ(calls[1].Texts, (std::vector<std::string>{"HTTP", "example.test"}));
    // Texts take up words too: the status is word 0, the two strings are words 1 and 2, and the
    // four address numbers are words 3 to 6.
    EXPECT_EQ(calls[1].Words[3], 127u);
    EXPECT_EQ(calls[1].Words[6], 1u);
    // Written as plain numbers, so a change to the value of a status constant fails here.
    EXPECT_EQ(seen, (std::vector<IPTR>{0x15, 0x01, 0x1C}));
}

TEST_F(HostObjects, LoginsComeFromTheScriptAndArePairedWithReleases)
{
    ProtoOwnerState *st = OwnerState(owner);
    // Answers are used in order, one for each request that follows a challenge. They name no host
    // or port, and the first is still given for h.test port 80.
    st->Logins = {{LoginAnswer::Give, "ann", "pw1"}, {LoginAnswer::Refuse, "", ""}, {LoginAnswer::Nothing, "", ""}};
    // Kept apart from the script: it stays unused by the ordinary requests below, even once the
    // script has run out.
    st->KnownLogin = LoginAnswer{LoginAnswer::Give, "known", "kpw"};

    auto *login = reinterpret_cast<ProtoLogin *>(
        DoMethod(owner, CVM_ProtoObtainLogin, "h.test", 80, "realm", 0, nullptr, 0));
    ASSERT_NE(login, nullptr);
    EXPECT_STREQ(login->User, "ann");
    EXPECT_STREQ(login->Password, "pw1");
    // Counts logins handed out and not yet released; every successful obtain needs its own
    // release.
    EXPECT_EQ(st->LoginsOutstanding, 1);
    DoMethod(owner, CVM_ProtoReleaseLogin);
    EXPECT_EQ(st->LoginsOutstanding, 0);

    // A refusal is -1 and having nothing to offer is 0, so a caller must rule out both before
    // using the result as a pointer.
    EXPECT_EQ(DoMethod(owner, CVM_ProtoObtainLogin, "h.test", 80, "realm", 0x10, nullptr, 0), static_cast<IPTR>(-1));
    EXPECT_EQ(DoMethod(owner, CVM_ProtoObtainLogin, "h.test", 80, "realm", 0, nullptr, 0), 0u);
    // Script used up: nothing known.
    EXPECT_EQ(DoMethod(owner, CVM_ProtoObtainLogin, "h.test", 80, "realm", 0, nullptr, 0), 0u);
    // Asked before any challenge: only what the host already knows.
    login = reinterpret_cast<ProtoLogin *>(
        DoMethod(owner, CVM_ProtoObtainLogin, "h.test", 80, "path", LOGINKIND_PREEMPTIVE | LOGINKIND_NO_REALM, nullptr, 0));
    // The script is empty by now and the plain request just before got 0, so this login can only
    // be the known one.
    ASSERT_NE(login, nullptr);
    EXPECT_STREQ(login->User, "known");
    DoMethod(owner, CVM_ProtoReleaseLogin);
    // The record never keeps the password in the call log.
    for (const ProtoCall &c : st->Calls)
        for (const std::string &t : c.Texts)
            EXPECT_EQ(t.find("pw"), std::string::npos) << t;
}

TEST_F(HostObjects, CookiesSetForAHostComeBackForIt)
{
    ProtoRequestState *st = RequestState(request);
    DoMethod(request, CVM_ProtoRequest_SetCookie, "a=1; Path=/", "h.test", "/", owner);
    DoMethod(request, CVM_ProtoRequest_SetCookie, "b=2", "h.test", "/", owner);
    DoMethod(request, CVM_ProtoRequest_SetCookie, "c=3", "other.test", "/", owner);
    auto *text = reinterpret_cast<const char *>(DoMethod(request, CVM_ProtoRequest_GetCookies, "h.test", "/", 0));
    ASSERT_NE(text, nullptr);
    // Only the name and value pairs come back, in the order they were set and joined with a
    // semicolon and a blank. The Path attribute and the cookie of other.test are left out.
    EXPECT_STREQ(text, "a=1; b=2");
    EXPECT_EQ(st->TextsOutstanding, 1);
    // The text is on loan from the request object and has to be handed back to it.
    DoMethod(request, CVM_ProtoReleaseText, text);
    EXPECT_EQ(st->TextsOutstanding, 0);
    // No cookies gives a null result, not an empty string, so there is nothing to release.
    EXPECT_EQ(DoMethod(request, CVM_ProtoRequest_GetCookies, "none.test", "/", 0), 0u);
}

TEST_F(HostObjects, RequestFieldsLieAtTheirOffsetsFromTheObject)
{
    ProtoRequestView *view = RequestView(request);
    view->Method = PROTOMETHOD_POST;
    view->DefaultIdentity = -3;
    view->Flags = PROTOREQ_NOCACHE;
    // Reads the fields back as raw bytes from the object pointer, which pins their offsets: moving
    // a member of the view breaks this test even though code using the view would still compile.
    auto *bytes = reinterpret_cast<UBYTE *>(request);
    LONG method;
    std::memcpy(&method, bytes + 0x64, 4);
    EXPECT_EQ(method, 2);
    ULONG flags;
    std::memcpy(&flags, bytes + 0xE4, 4);
    EXPECT_EQ(flags, 0x80u);
    // The user-agent identity: the default passed along unless scripted.
    EXPECT_EQ(static_cast<LONG>(DoMethod(request, CVM_ProtoRequest_GetValue, 0x26, static_cast<LONG>(view->DefaultIdentity))), -3);
    // The same default of -3 is passed again, but a scripted identity takes precedence over it.
    RequestState(request)->UserAgentIdentity = 5;
    EXPECT_EQ(DoMethod(request, CVM_ProtoRequest_GetValue, 0x26, -3), 5u);
}

TEST_F(HostObjects, FormPartsAndPostDataAnswerAsScripted)
{
    ProtoRequestState *st = RequestState(request);
    st->PostData[0x11] = "text/plain";
    // A flat list of two words per part, so these four words make two parts: 0x10 with 1, and 0x11
    // with 2.
    st->Parts = {0x10, 1, 0x11, 2};
    EXPECT_STREQ(reinterpret_cast<const char *>(DoMethod(request, CVM_ProtoRequest_GetPostData, 0x11)), "text/plain");
    // A key without scripted data answers null.
    EXPECT_EQ(DoMethod(request, CVM_ProtoRequest_GetPostData, 0x12), 0u);
    IPTR count = 0, parts = 0;
    EXPECT_TRUE(GetAttr(CVA_ProtoRequest_PartCount, request, &count));
    EXPECT_TRUE(GetAttr(CVA_ProtoRequest_Parts, request, &parts));
    EXPECT_EQ(count, 2u);
    // Index 2 is the first word of the second part.
    EXPECT_EQ(reinterpret_cast<const IPTR *>(parts)[2], 0x11u);
}

TEST(HostCatalog, EveryProtoErrorHasAText)
{
    for (LONG code : {0, 4, 6, 8, 9, 10, 0x0B, 0x0C, 0x0D, 0x12, 0x13, 0x15, 0x1A, 0x1B, 0x2F, 0x31, 0x38, 0x39, 0x3A, 0x67}) {
        std::string t = HostProtoErrorText(code);
        EXPECT_FALSE(t.empty());
        // A text containing this word counts as having no wording of its own.
        EXPECT_EQ(t.find("Error "), std::string::npos) << code << ": " << t;
    }
    // Socket errors the user meets are said in words (BSD numbers); others
    // keep their number.
    EXPECT_EQ(HostProtoErrorText(0x4001 + 61), "connection refused");
    // Network errors are 0x4001 plus the socket error number, and a further 0x800 marks the proxy:
    // 0x4001 + 0x800 + 61 is 0x483E, still read as error 61.
    EXPECT_EQ(HostProtoErrorText(0x4001 + 0x800 + 61), "connection refused by the proxy");
    EXPECT_EQ(HostProtoErrorText(0x4001 + 60), "the connection timed out");
    // 99 has no wording, so the number itself is shown, with the base taken off again.
    EXPECT_EQ(HostProtoErrorText(0x4001 + 99), "A network call failed (error 99)");
    EXPECT_EQ(HostProtoErrorText(0x4001 + 0x800 + 99), "A network call failed (error 99) talking to the proxy");
    EXPECT_STREQ(HostCatalogText(99999), "[catalog text 99999]");
    // Compares pointers, not characters: asking twice for an unknown number must return the very
    // same string.
    EXPECT_EQ(HostCatalogText(99999), HostCatalogText(99999));
}

}  // namespace
