// What the page does to trust: a TLS peer whose CA was disabled on the page
// and applied is refused at the next fetch, and trusted again once enabled.
#include "cacerts_fixture.h"

#include "common/http_fixture.h"
#include "host/net.h"

namespace prefstest {
namespace {

using Trust = CACertsTest;

TEST_F(Trust, TheNextFetchTrustsExactlyTheEnabledCertificates)
{
    std::string ip = cvtest::LoopbackAddress(61);
    std::string dir = cvtest::MakePeerDir("cacerts-trust");
    cvtest::TestCerts certs;
    ASSERT_TRUE(certs.Make(dir, ip));
    cvtest::PeerProcess peer;
    cvtest::PreparePeer(peer, dir + "/peer", ip);
    ASSERT_TRUE(cvtest::StartTlsServer(peer, certs, {})) << peer.Log();
    HostSetExtraCAFile(host, nullptr);
    std::string url = "https://" + ip + ":" + std::to_string(peer.Port) + "/";
    auto fetch = [&] { return cvtest::RunFetch("https.protocol", url).Opened; };

    ASSERT_TRUE(Open());
    EXPECT_FALSE(fetch()) << "an empty store trusts nothing";
    std::string answer = certs.CA + "\n";
    ScriptedAnswerPush(answer);
    Hook(CACERTS_HOOK_BUTTON, 0);
    ASSERT_EQ(Rows(), 1);
    EXPECT_TRUE(fetch()) << "imported: trusted";

    SetAttrs(st->List, MUIA_List_Active, 0);
    Hook(CACERTS_HOOK_STATE, CACERT_DISABLED);
    EXPECT_TRUE(fetch()) << "disabled but not applied: still trusted";
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_FALSE(fetch()) << "disabled and applied: refused";

    Hook(CACERTS_HOOK_STATE, CACERT_ENABLED);
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_TRUE(fetch()) << "enabled again: trusted";
    HostFlushNetState(host);
    peer.Stop();
    cvtest::RemoveTree(dir);
}

}  // namespace
}  // namespace prefstest
