// cvhost as a person runs it: exit status and message of each failure,
// bodies saved as a browser saves them, and resume that never damages the
// partial file. Real peers on loopback: nginx (plain and TLS), openssl
// s_server with an expired certificate, pyftpdlib; closed ports for refusals.
#include "common/peers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

namespace {

using cvtest::PeerProcess;

// What the tests of a suite share, built once in SetUpTestSuite and deleted in TearDownTestSuite.
// The flags ending in Ok tell whether an optional peer came up, so that a test needing it can skip
// itself; plain ok stands for nginx and the certificates, without which no test here runs.
struct Env {
    std::string dir, root, ip, hosts, own;
    cvtest::TestCerts certs;
    std::string expiredCert;
    PeerProcess nginx, ftp, ftpLogin, expired, proxy, openProxy, selfSigned, squid;
    std::string page;
    bool squidOk = false;
    bool ok = false, ftpOk = false, ftpLoginOk = false, expiredOk = false, proxyOk = false, openProxyOk = false, selfSignedOk = false;
};
// Null before a suite is set up and after it is torn down. The table of invocations is built
// before that, so its rows hold words such as {http} and Expand fills in the addresses when the
// test runs.
Env *env = nullptr;

// Makes one shell word of s. Nothing is special between single quotes except the quote itself, so
// that one closes the string, adds an escaped quote and opens the string again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// An expired leaf of the test CA, made with the CA tool's own dates.
bool MakeExpired(const std::string &dir)
{
    // The CA tool keeps its state in files: index.txt has to exist, empty at first, and serial
    // holds the next number. The names in the configuration are relative, so the command below
    // changes into dir first.
    cvtest::WriteFile(dir + "/ca.cnf", "[ca]\ndefault_ca = c\n[c]\ndatabase = index.txt\nnew_certs_dir = .\n"
                                       "serial = serial\ndefault_md = sha256\npolicy = p\ncopy_extensions = copy\n"
                                       "[p]\ncommonName = supplied\n");
    cvtest::WriteFile(dir + "/index.txt", "");
    cvtest::WriteFile(dir + "/serial", "1000\n");
    // ca.pem, ca.key, leaf.csr and ext.cnf have to be in dir already. The start and end dates lie
    // one day apart and both are long past, so the certificate is expired from the start. With
    // -batch the tool asks no questions that would leave the test waiting.
    std::string cmd = "cd " + Quote(dir) +
                      " && openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in leaf.csr -out expired.pem "
                      "-startdate 20200101000000Z -enddate 20200102000000Z -extfile ext.cnf";
    return cvtest::RunCommand(cmd) == 0;
}

class Cvhost : public ::testing::Test {
protected:
    // The order matters: nginx needs the certificates and the password file, and both tinyproxy
    // instances are given the TLS port nginx got. A return before StartNginx leaves ok false, and
    // SetUp then skips the tests; the later peers are optional and only set their own flags.
    static void SetUpTestSuite()
    {
        env = new Env;
        // Comes before any peer is started, because a child process gets OPENSSL_CONF from the
        // environment it inherits.
        env->own = cvtest::UseOwnOpenSslConfig();
        env->ip = cvtest::LoopbackAddress(1);
        env->dir = cvtest::MakePeerDir("cvhost");
        env->root = env->dir + "/root";
        mkdir(env->root.c_str(), 0755);
        for (int i = 0; i < 4000; ++i)
            env->page += "<p>line " + std::to_string(i) + " of a page that compresses well</p>\n";
        cvtest::WriteFile(env->root + "/page.html", env->page);
        cvtest::WriteFile(env->root + "/small.txt", "small body\n");
        // Two rows declared, one byte given; and a GIF whose image block is
        // no image block, with more after it.
        cvtest::WriteFile(env->root + "/short.xbm",
                          "#define a_width 8\n#define a_height 2\nstatic char * a_bits[] = { 0x01 };\n");
        // The lengths are given because the header holds zero bytes, at the first of which a plain
        // C string would end: 6 bytes of signature and 7 of screen description make 13.
        cvtest::WriteFile(env->root + "/damaged.gif", std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00", 13) +
                                                          std::string("\x07garbage", 8) + std::string(64, '\x55'));
        // Both names lead to nginx's address, but the certificate is made for localhost. Asking
        // the same server for wrong.test therefore fails on the name alone.
        env->hosts = env->dir + "/hosts";
        cvtest::WriteFile(env->hosts, "localhost " + env->ip + "\nwrong.test " + env->ip + "\n");
        if (!env->certs.Make(env->dir, env->ip))
            return;
        cvtest::PreparePeer(env->nginx, env->dir + "/nginx", env->ip, true);
        std::string hash;
        cvtest::RunCommand("openssl passwd -apr1 secret", &hash);
        // The tool ends its output with a newline, which would otherwise end up inside the
        // password entry.
        while (!hash.empty() && hash.back() == '\n')
            hash.pop_back();
        cvtest::WriteFile(env->dir + "/htpasswd", "user:" + hash + "\n");
        // The server lines go into the plain and the TLS block alike. /gz/ serves the root folder
        // again with compression, so its body can be compared with env->page. /secret/ has no
        // files behind it and needs none: the requests made to it end at 401.
        env->ok = cvtest::StartNginx(env->nginx, env->root, &env->certs,
                                     "    location /gz/ { alias " + env->root + "/; gzip on; gzip_types *; gzip_min_length 1; }\n"
                                     "    location /secret/ { auth_basic \"Test\"; auth_basic_user_file " + env->dir + "/htpasswd; }\n"
                                     "    location = /forbidden { return 403; }\n"
                                     "    location = /broken { return 500; }\n"
                                     // A TLS 1.2 server whatever nginx's default.
                                     "    ssl_protocols TLSv1.2;\n",
                                     // What the preferences make every request offer.
                                     "  log_format offers '$http_accept_language|$http_accept_encoding';\n"
                                     "  access_log " + env->dir + "/nginx/offers.log offers;\n");
        cvtest::PreparePeer(env->squid, env->dir + "/squid", cvtest::LoopbackAddress(7));
        env->squidOk = cvtest::HaveProgram("/usr/sbin/squid") && cvtest::StartSquid(env->squid);

        cvtest::PreparePeer(env->ftp, env->dir + "/ftp", cvtest::LoopbackAddress(2));
        if (cvtest::HaveProgram("/usr/bin/python3")) {
            // Serves the same folder as nginx, so a body fetched over FTP can be held against the
            // same original. Finding the interpreter does not prove that the module is installed;
            // without it the process ends, the port never opens and ftpOk stays false.
            env->ftp.Pid = cvtest::StartProcess({"/usr/bin/python3", "-m", "pyftpdlib", "-i", env->ftp.Ip, "-p",
                                                 std::to_string(env->ftp.Port), "-d", env->root},
                                                env->ftp.Dir + "/peer.log");
            env->ftpOk = env->ftp.Pid > 0 && cvtest::WaitForPort(env->ftp.Ip, env->ftp.Port, 15000);
            // One that wants a login.
            cvtest::PreparePeer(env->ftpLogin, env->dir + "/ftp-login", cvtest::LoopbackAddress(6));
            env->ftpLogin.Pid = cvtest::StartProcess(
                {"/usr/bin/python3", "-m", "pyftpdlib", "-i", env->ftpLogin.Ip, "-p", std::to_string(env->ftpLogin.Port),
                 "-d", env->root, "-u", "fuser", "-P", "fpass"},
                env->ftpLogin.Dir + "/peer.log");
            env->ftpLoginOk = env->ftpLogin.Pid > 0 && cvtest::WaitForPort(env->ftpLogin.Ip, env->ftpLogin.Port, 15000);
        }

        // Two proxies for two failures. The first wants a login and is used without one, which
        // gives 407; the open one accepts the request, cannot reach the closed port behind it and
        // answers with an error of its own.
        cvtest::PreparePeer(env->proxy, env->dir + "/proxy", cvtest::LoopbackAddress(4));
        env->proxyOk = cvtest::StartTinyproxy(env->proxy, env->nginx.TlsPort, "puser", "ppass");
        cvtest::PreparePeer(env->openProxy, env->dir + "/open-proxy", cvtest::LoopbackAddress(5));
        env->openProxyOk = cvtest::StartTinyproxy(env->openProxy, env->nginx.TlsPort);

        // A server showing the CA's own certificate: self-signed.
        cvtest::PreparePeer(env->selfSigned, env->dir + "/self", env->ip);
        cvtest::TestCerts self = env->certs;
        self.Cert = env->certs.CA;
        // The key has to change along with the certificate, since a TLS server cannot use a
        // certificate with another one's private key.
        self.Key = env->dir + "/ca.key";
        env->selfSignedOk = cvtest::StartTlsServer(env->selfSigned, self, {});

        if (MakeExpired(env->dir)) {
            env->expired.Dir = env->dir;
            env->expired.Ip = env->ip;  // the address the names lead to
            env->expired.Port = cvtest::FreePort(env->expired.Ip);
            cvtest::TestCerts old = env->certs;
            // Only the certificate is replaced. It was issued for the request in leaf.csr, so the
            // leaf's key still belongs to it.
            old.Cert = env->dir + "/expired.pem";
            env->expiredOk = cvtest::StartTlsServer(env->expired, old, {});
        }
    }
    // The peers are stopped while the folders with their logs and certificates still exist.
    // Setting env to null afterwards lets the next suite that uses this fixture build its own.
    static void TearDownTestSuite()
    {
        env->nginx.Stop();
        env->ftp.Stop();
        env->ftpLogin.Stop();
        env->expired.Stop();
        env->proxy.Stop();
        env->openProxy.Stop();
        env->selfSigned.Stop();
        env->squid.Stop();
        cvtest::RemoveTree(env->dir);
        delete env;
        env = nullptr;
    }
    // A skip here also keeps the test body from running. Each test gets a new folder, so saved
    // files, preferences and clips of one test cannot reach the next.
    void SetUp() override
    {
        if (!env->ok)
            GTEST_SKIP() << "nginx or openssl is missing";
        work = cvtest::MakePeerDir("cvhost-run");
    }
    void TearDown() override { cvtest::RemoveTree(work); }

    // {http} {https} {wrongname} {ftp} {closed} {expired} {work} {ca} {root}
    // in text.
    static std::string Expand(std::string text, const std::string &work)
    {
        // Built on each call, after the peers have their ports. {http} uses the numeric address,
        // while {https} needs the name localhost to match the certificate. {closed} is a port just
        // found free on an address no peer here uses, so connecting to it is refused.
        std::map<std::string, std::string> words = {
            {"{http}", "http://" + env->ip + ":" + std::to_string(env->nginx.Port)},
            {"{https}", "https://localhost:" + std::to_string(env->nginx.TlsPort)},
            {"{wrongname}", "https://wrong.test:" + std::to_string(env->nginx.TlsPort)},
            {"{ftp}", "ftp://" + env->ftp.Ip + ":" + std::to_string(env->ftp.Port)},
            {"{ftplogin}", "ftp://" + env->ftpLogin.Ip + ":" + std::to_string(env->ftpLogin.Port)},
            {"{closed}", cvtest::LoopbackAddress(9) + ":" + std::to_string(cvtest::FreePort(cvtest::LoopbackAddress(9)))},
            {"{expired}", "https://localhost:" + std::to_string(env->expired.Port)},
            {"{work}", work},
            {"{ca}", env->certs.CA},
            {"{root}", env->root},
            {"{proxy}", env->proxy.Ip + ":" + std::to_string(env->proxy.Port)},
            {"{openproxy}", env->openProxy.Ip + ":" + std::to_string(env->openProxy.Port)},
            {"{selfsigned}", "https://localhost:" + std::to_string(env->selfSigned.Port)},
        };
        // Replaces each occurrence, searching from the start again every time, so a value must not
        // contain its own word or the loop would not end. The braces are part of the word, which
        // keeps {http} from matching inside {https}.
        for (auto &[word, value] : words)
            for (size_t at; (at = text.find(word)) != std::string::npos;)
                text.replace(at, word.size(), value);
        return text;
    }

    struct Result {
        // Stays -1 until a command has run, so a result that was never filled in does not look
        // like success.
        int status = -1;
        std::string err, out;
    };
    // Runs cvhost with its libraries, a trusted store and names of the
    // test's own; the clipboard in the run's folder unless CV_CLIPS is given.
    Result Run(const std::string &args, const std::string &envVars = "")
    {
        // envVars is pasted in as NAME=value words for env, so callers quote the values
        // themselves. A CV_CLIPS among them takes the place of the default folder.
        std::string clips = envVars.find("CV_CLIPS=") == std::string::npos ? "CV_CLIPS=" + Quote(work + "/clips") + " " : "";
        // The subshell changes into work, so a relative -o name lands there. args is raw shell
        // text as well: a URL holding ? or & needs quotes from the caller, as the mailto rows
        // have. The folder given as CV_AMISSL holds an empty certs/, so no issuer is trusted
        // unless --cacert names one.
        std::string cmd = "( cd " + Quote(work) + " && env CV_LIBS=" + Quote(CV_TEST_LIB_DIR) + " CV_AMISSL=" +
                          Quote(env->own) + " CV_TEST_HOSTS=" + Quote(env->hosts) + " " + clips + envVars + " " +
                          CV_CVHOST + " " + args + " >" + Quote(work + "/stdout") + " )";
        Result r;
        r.status = cvtest::RunCommand(cmd, &r.err);  // standard error, the rest went to the file
        // The redirection empties the file at each run, so this is the output of this run only,
        // also when it printed nothing.
        r.out = cvtest::ReadFile(work + "/stdout");
        return r;
    }
    std::string work;
};

// One row of the table: a command line, the exit status it must end with and a piece of text it
// must print. Rows that need only nginx leave out needs and get Nothing.
struct Invocation {
    const char *name;
    const char *args;  // with the words of Expand
    int status;
    const char *phrase;  // in standard error (or standard output for -h)
    enum Needs { Nothing, Ftp, FtpLogin, Expired, Proxy, OpenProxy, SelfSigned } needs = Nothing;
};

// Inherits the suite set-up too. googletest runs it once for this suite and once for the tests of
// Cvhost itself, so the peers are started anew for each and never shared between them.
class Invocations : public Cvhost, public ::testing::WithParamInterface<Invocation> {};

TEST_P(Invocations, ExitStatusAndMessage)
{
    const Invocation &c = GetParam();
    if ((c.needs == Invocation::Ftp && !env->ftpOk) || (c.needs == Invocation::FtpLogin && !env->ftpLoginOk))
        GTEST_SKIP() << "pyftpdlib did not start";
    if ((c.needs == Invocation::Proxy && !env->proxyOk) || (c.needs == Invocation::OpenProxy && !env->openProxyOk))
        GTEST_SKIP() << "tinyproxy did not start";
    if (c.needs == Invocation::SelfSigned && !env->selfSignedOk)
        GTEST_SKIP() << "the self-signed server did not start";
    if (c.needs == Invocation::Expired && !env->expiredOk)
        GTEST_SKIP() << "the expired certificate could not be made or served";
    // Expanded only after the skips, when the peer the row asks for is known to be listening.
    std::string args = Expand(c.args, work);
    Result r = Run(args);
    EXPECT_EQ(r.status, c.status) << args << "\n" << r.err;
    // Bodies and help texts go to standard output, so a success may show its phrase in either
    // stream. A failure has to explain itself on standard error; the phrase on standard output
    // alone does not count.
    std::string seen = c.status == 0 ? r.out + r.err : r.err;
    EXPECT_NE(seen.find(c.phrase), std::string::npos) << args << "\nstderr: " << r.err << "\nstdout: " << r.out.substr(0, 400);
}

// The rows expect 0 for success, 1 when a fetch, file or mail fails, 2 for a command line that is
// not accepted and 44 when the image data is rejected. Phrases are matched as parts of the
// message: "answered 50" takes 502 as well as 503, whichever the proxy picks. The first field
// becomes the test's name, so it has to be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Invocations,
    ::testing::Values(
        Invocation{"Fetched", "fetch -s {http}/small.txt", 0, "small body"},
        Invocation{"FtpMissingFile", "fetch -s {ftp}/missing.txt -o {work}/x", 1, "No such file", Invocation::Ftp},
        Invocation{"FtpLoginRefused", "fetch -s --login fuser:wrong {ftplogin}/small.txt", 1,
                   "the server refused the login", Invocation::FtpLogin},
        Invocation{"FtpLoginGiven", "fetch -s --login fuser:fpass {ftplogin}/small.txt", 0, "small body",
                   Invocation::FtpLogin},
        Invocation{"FtpRefused", "fetch -s ftp://{closed}/file.txt", 1, "could not connect"},
        Invocation{"GopherRefused", "fetch -s gopher://{closed}/1/", 1, "could not connect"},
        Invocation{"HttpRefused", "fetch -s http://{closed}/", 1, "connection refused ("},
        Invocation{"Http401", "fetch -s {http}/secret/small.txt", 1, "asks for a login (401 Unauthorized)"},
        Invocation{"Http401WrongLogin", "fetch -s --login user:wrong {http}/secret/small.txt", 1,
                   "refused the login (401 Unauthorized)"},
        Invocation{"Http403", "fetch -s {http}/forbidden", 1, "403 Forbidden"},
        Invocation{"Http500", "fetch -s {http}/broken", 1, "500 Internal Server Error"},
        Invocation{"Proxy407", "fetch -s --proxy {proxy} {http}/small.txt", 1, "the proxy asks for a login (407",
                   Invocation::Proxy},
        Invocation{"ProxyCannotConnect", "fetch -s --proxy {openproxy} http://{closed}/", 1,
                   "(or the proxy) answered 50", Invocation::OpenProxy},
        Invocation{"Http404", "fetch -s {http}/none.html", 1, "404 Not Found"},
        Invocation{"CertificateUnknownIssuer", "fetch -s {https}/small.txt", 1, "unable to get local issuer certificate"},
        Invocation{"CertificateExpired", "fetch -s --cacert {ca} {expired}/", 1, "certificate has expired",
                   Invocation::Expired},
        Invocation{"CertificateWrongName", "fetch -s --cacert {ca} {wrongname}/small.txt", 1, "hostname mismatch"},
        Invocation{"CertificateSelfSigned", "fetch -s {selfsigned}/", 1, "self-signed certificate",
                   Invocation::SelfSigned},
        Invocation{"CertificateTrusted", "fetch -s --cacert {ca} {https}/small.txt", 0, "small body"},
        Invocation{"MissingCacert", "fetch -s --cacert {work}/none.pem {https}/small.txt", 1,
                   "cannot read the --cacert file"},
        Invocation{"OutputFolderMissing", "fetch -s {http}/small.txt -o {work}/no/such/file", 1, "does not exist"},
        Invocation{"UnknownOption", "fetch --bogus {http}/", 2, "unknown option --bogus"},
        // The record's TLS settings for one fetch: TLS 1.3 only against
        // nginx, which offers up to TLS 1.2 here; TLS 1.0 only is refused
        // (the security level is not lowered); a list matching no cipher is
        // no reason to offer the library's defaults.
        Invocation{"PrefTls13OnlyAgainstATls12Server",
                   "fetch -s --cacert {ca} --pref TLSVersion_840=4 --pref TLSVersion_844=4 {https}/small.txt", 1,
                   "protocol version"},
        Invocation{"PrefTls10Only", "fetch -s --cacert {ca} --pref TLSVersion_840=1 --pref TLSVersion_844=1 {https}/small.txt",
                   1, "secure connection could not be set up"},
        Invocation{"PrefCipherListOfNothing",
                   "fetch -s --cacert {ca} --pref UseCustomCiphers=1 --pref CustomCiphers=NO-SUCH {https}/small.txt", 1,
                   "secure connection could not be set up"},
        Invocation{"PrefUnknownField", "fetch --pref NoSuchField=1 {http}/", 2, "no preferences field of that name"},
        Invocation{"PrefBadValue", "fetch --pref TLSVersion_840=x {http}/", 2, "not a number"},
        Invocation{"PrefWithoutValue", "fetch --pref TLSVersion_840 {http}/", 2, "--pref wants FIELD=VALUE"},
        Invocation{"UnknownOptionOfDecode", "decode --bogus x.gif -o {work}/d", 2, "unknown option --bogus"},
        Invocation{"UnknownOptionOfMail", "mail --bogus", 2, "unknown option --bogus"},
        Invocation{"UnknownOptionOfClip", "clip --bogus", 2, "unknown option --bogus"},
        Invocation{"UnknownOptionOfShow", "show --bogus", 2, "unknown option --bogus"},
        Invocation{"UnknownCommand", "fetchh", 2, "unknown command"},
        Invocation{"FetchHelp", "fetch -h", 0, "--proxy RULES"},
        Invocation{"DecodeHelp", "decode -h", 0, "--size WxH"},
        Invocation{"MailHelp", "mail -h", 0, "--from ADDRESS"},
        Invocation{"ClipHelp", "clip -h", 0, "clip put TEXT"},
        Invocation{"ShowHelp", "show -h", 0, "textfield"},
        Invocation{"BadSize", "decode /usr/include/X11/bitmaps/xlogo16 --size 10xq -o {work}/d", 2, "--size"},
        Invocation{"SizeWithSpareText", "decode /usr/include/X11/bitmaps/xlogo16 --size 10x10z -o {work}/d", 2,
                   "--size"},
        Invocation{"DecodeMissingFile", "decode {work}/none.gif -o {work}/d", 1, "cannot read"},
        Invocation{"DecodeNotAnImage", "decode {root}/small.txt -o {work}/d", 44, "not an image format the module knows"},
        Invocation{"DecodeEndsEarly", "decode {root}/short.xbm -o {work}/d", 44, "the image data ends early"},
        Invocation{"DecodeDamaged", "decode {root}/damaged.gif -o {work}/d", 44, "the image data is damaged"},
        Invocation{"DecodeIntoMissingFolder", "decode /usr/include/X11/bitmaps/xlogo16 -o {work}/no/d", 1,
                   "cannot make"},
        Invocation{"MailWithoutSender", "mail 'mailto:someone@example.org?subject=Hi' --smtp {closed}", 1,
                   "no sender"},
        Invocation{"MailToAnUnknownServer",
                   "mail 'mailto:someone@example.org?subject=Hi' --smtp no.such.test --from me@example.org", 1,
                   "connect: Unknown host"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Cvhost, ClipIntoAFolderThatCannotBeMadeFails)
{
    // A file where the folder's parent should be: nothing can be made there.
    cvtest::WriteFile(work + "/file", "x");
    // The message has to name the folder that was asked for, so the user can tell which setting is
    // wrong.
    Result r = Run("clip put 'some text'", "CV_CLIPS=" + Quote(work + "/file/clips"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(work + "/file/clips"), std::string::npos) << r.err;
    // A folder that can be made is, and the text comes back.
    r = Run("clip put 'some text'");
    ASSERT_EQ(r.status, 0) << r.err;
    // A second process reads the clip, so the text must have been stored in the folder under work
    // and not just held in memory. The comparison below is exact: no newline may be added to it.
    r = Run("clip get");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "some text");
}

// Fetches the same compressed resource twice, once decoded and once with --raw. Comparing hashes
// keeps a failure message short, where the bodies themselves would fill the log.
TEST_F(Cvhost, GzipBodyIsSavedDecodedAndRawKeepsItAsItCame)
{
    Result r = Run("fetch -s -i " + Expand("{http}/gz/page.html", work) + " -o page.html");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("encoding: gzip"), std::string::npos) << "the record still says how it came";
    EXPECT_EQ(cvtest::Sha256Hex(cvtest::ReadFile(work + "/page.html")), cvtest::Sha256Hex(env->page));

    r = Run("fetch -s --raw " + Expand("{http}/gz/page.html", work) + " -o page.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string raw = cvtest::ReadFile(work + "/page.gz");
    // The 4000 lines of the page come to 190890 bytes, so the saved file has to stay below 47722.
    // A body that had been decoded on the way would be four times too long.
    EXPECT_LT(raw.size(), env->page.size() / 4) << "kept compressed";
    std::string out;
    ASSERT_EQ(cvtest::RunCommand("gzip -dc " + Quote(work + "/page.gz") + " | sha256sum", &out), 0);
    // sha256sum prints 64 hex digits and then a file name; only the digits are compared.
    EXPECT_EQ(out.substr(0, 64), cvtest::Sha256Hex(env->page));
}

TEST_F(Cvhost, ResumeAfterAFailureLeavesThePartialFileUnchanged)
{
    // Exactly 15 bytes long, the offset that --resume is given below, so the request itself is a
    // valid one and only the server's answer makes it fail.
    const std::string partial = "the first bytes";
    struct Case {
        const char *what, *url;
        bool ftp;
    } cases[] = {
        {"ftp missing file", "{ftp}/missing.txt", true},
        {"gopher cannot resume", "gopher://{closed}/0/file", false},
        {"http error status", "{http}/forbidden", false},
        {"http refused", "http://{closed}/page.html", false},
    };
    for (const Case &c : cases) {
        if (c.ftp && !env->ftpOk)
            continue;
        // Written again for each case, so that damage done by one does not carry over into the
        // next.
        cvtest::WriteFile(work + "/part", partial);
        Result r = Run("fetch -s --resume 15 " + Expand(c.url, work) + " -o part");
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_EQ(cvtest::ReadFile(work + "/part"), partial) << c.what << "\n" << r.err;
    }
    // A resume that works appends the document's own bytes only.
    cvtest::WriteFile(work + "/part", env->page.substr(0, 1000));
    // The hash of the whole page shows that the rest was joined at the right place. Had the
    // server's full body been appended instead, the first 1000 bytes would stand in the file
    // twice.
    Result r = Run("fetch -s --resume 1000 " + Expand("{http}/page.html", work) + " -o part");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cvtest::Sha256Hex(cvtest::ReadFile(work + "/part")), cvtest::Sha256Hex(env->page));
    if (env->ftpOk) {
        // Another offset than over HTTP, so a fixed or remembered one could not pass both.
        cvtest::WriteFile(work + "/part", env->page.substr(0, 777));
        r = Run("fetch -s --resume 777 " + Expand("{ftp}/page.html", work) + " -o part");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(cvtest::Sha256Hex(cvtest::ReadFile(work + "/part")), cvtest::Sha256Hex(env->page));
    }
}

// The progress line is for a person at a terminal: there it shows the share
// and the time left and is cleared at the end; -s and a pipe get none.
TEST_F(Cvhost, ProgressLineOnlyOnATerminal)
{
    if (!cvtest::HaveProgram("/usr/bin/script"))
        GTEST_SKIP() << "no script(1) to give cvhost a terminal";
    // Declared before the server because the handler refers to it: locals are destroyed in reverse
    // order, so the server goes first.
    const std::string body(400000, 'p');
    cvtest::ScriptServer slow(cvtest::LoopbackAddress(7), [&](cvtest::ScriptConn &c, int) {
        // An empty request means that the client closed without asking for anything, so there is
        // no one to answer.
        if (c.ReadRequest().empty())
            return;
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 400000\r\nConnection: close\r\n\r\n");
        // 40 pieces of 10000 bytes make up the 400000 announced. With 25 ms after each the
        // transfer takes at least a second, which gives the progress line time to appear and to
        // estimate what is left.
        for (int i = 0; i < 40; ++i) {
            c.Send(body.substr(0, 10000));
            c.Sleep(25);
        }
    });
    std::string url = "http://" + slow.Ip() + ":" + std::to_string(slow.Port()) + "/big";
    auto onTerminal = [&](const std::string &flags) {
        // Run cannot be used here because it sends the output to a file. script runs the command
        // on a terminal of its own, and /dev/null takes the recording it would otherwise leave
        // behind. The URL holds a numeric address, so no hosts file is needed.
        std::string inner = "env CV_LIBS=" + Quote(CV_TEST_LIB_DIR) + " CV_AMISSL=" + Quote(env->own) + " " + CV_CVHOST +
                            " fetch " + flags + " " + url +
                            " -o " + Quote(work + "/big");
        std::string out;
        cvtest::RunCommand("/usr/bin/script -qec " + Quote(inner) + " /dev/null", &out);
        return out;
    };
    std::string shown = onTerminal("");
    EXPECT_NE(shown.find("% of 400.0 kB"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    // A carriage return followed by the terminal's code for erasing to the end of the line.
    EXPECT_NE(shown.rfind("\r\033[K"), std::string::npos) << "the line is cleared at the end";
    EXPECT_EQ(cvtest::ReadFile(work + "/big"), body);
    EXPECT_EQ(onTerminal("-s").find("% of"), std::string::npos);
    // Without -s, so that it is the missing terminal, and not the flag, that keeps the line away.
    Result r = Run("fetch " + url + " -o big");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("% of"), std::string::npos) << "no progress into a pipe";
}

// The counterpart of the resume test: the same missing file also ends in status 1, but with no
// partial file to protect the error page is saved under the name given.
TEST_F(Cvhost, FtpErrorPageIsStillWrittenWithoutResume)
{
    if (!env->ftpOk)
        GTEST_SKIP() << "pyftpdlib did not start";
    Result r = Run("fetch -s " + Expand("{ftp}/missing.txt", work) + " -o page.html");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(cvtest::ReadFile(work + "/page.html").find("FTP Error"), std::string::npos);
    // A listing and a file are no failure.
    r = Run("fetch -s " + Expand("{ftp}/", work) + " -o list.html");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(cvtest::ReadFile(work + "/list.html").find("page.html"), std::string::npos);
    // Without -o the body goes to standard output, which Run collects in out.
    r = Run("fetch -s " + Expand("{ftp}/small.txt", work));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "small body\n");
}

// Settings applied in the preferences window as a person would, saved,
// and followed by the next fetch: the languages and encodings it offers,
// and the proxy it goes through.
TEST_F(Cvhost, PreferencesAppliedReachTheNextFetch)
{
    // Handed to each run below. This file is all that carries the settings from one process to the
    // next.
    const std::string prefs = "CV_PREFS=" + Quote(work + "/prefs.txt");
    const std::string url = Expand("{http}/small.txt", work);
    // Gives the last line of the offers log, which has the form languages|encodings. The trailing
    // newline is removed first; otherwise rfind would stop at it and the result would be empty.
    auto lastOffer = [] {
        std::string log = cvtest::ReadFile(env->dir + "/nginx/offers.log");
        while (!log.empty() && log.back() == '\n')
            log.pop_back();
        return log.substr(log.rfind('\n') + 1);  // npos + 1 is 0
    };
    // The folder is new and holds no preferences file yet, so this fetch shows what is offered by
    // default.
    Result r = Run("fetch -s " + url + " -o a", prefs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastOffer(), "en|gzip, deflate");
    // The locale button takes its languages from LANGUAGE, so de:en becomes "de, en, *", and
    // OfferGzip=0 leaves only deflate. The variable is set for this run alone: the next fetch can
    // know the languages only from the saved file.
    r = Run("prefs set --press locale OfferGzip=0 --apply", prefs + " LANGUAGE=de:en");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind from position 0 can match only at the very start, so this asks whether the output
    // begins with the mask.
    EXPECT_EQ(r.out.rfind("mask 0x2\n", 0), 0u) << r.out;
    r = Run("fetch -s " + url + " -o b", prefs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastOffer(), "de, en, *|deflate");
    EXPECT_EQ(Run("prefs set --press nothing --apply", prefs).status, 2);
    // The proxy page's button alone installs a new record, telling of proxies.
    r = Run("prefs set --press 639 --apply", prefs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mask 0x20\n");

    // The checks above have run by now, but without squid the test as a whole is reported as
    // skipped.
    if (!env->squidOk)
        GTEST_SKIP() << "squid is missing";
    const std::string proxy = env->squid.Ip + ":" + std::to_string(env->squid.Port);
    // Counts how often the URL stands in squid's log, moving on by its length after each hit. It
    // reads the file anew at each call, so it can be used for polling.
    auto proxied = [&] {
        std::string log = cvtest::ReadFile(env->squid.Dir + "/access.log");
        size_t n = 0;
        for (size_t at = 0; (at = log.find(url, at)) != std::string::npos; at += url.size())
            ++n;
        return n;
    };
    r = Run("prefs set UseProxy[0]=1 Proxies[0]=" + proxy + " --apply", prefs);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("fetch -s " + url + " -o c", prefs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cvtest::ReadFile(work + "/c"), "small body\n");
    // squid writes its log line as the request ends.
    for (int i = 0; i < 50 && proxied() == 0; ++i)
        usleep(100000);
    // The loop waits up to 5 s, 50 times 100 ms, and ends at the first hit. Exactly one shows that
    // this fetch went through squid and the earlier ones did not.
    EXPECT_EQ(proxied(), 1u);
    // Only the switch is turned off. The address in Proxies[0] is left alone, so the switch by
    // itself has to decide.
    r = Run("prefs set UseProxy[0]=0 --apply", prefs);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("fetch -s " + url + " -o d", prefs);
    ASSERT_EQ(r.status, 0) << r.err;
    // Gives squid time to log a request that reached it after all. Without the pause the count
    // could be read too early and still be 1.
    usleep(500000);
    EXPECT_EQ(proxied(), 1u);
}

}  // namespace
