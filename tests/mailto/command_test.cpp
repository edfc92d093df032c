// The mailer command: its codes, and the quoting that makes every value one
// literal argument of the mailer, checked through /bin/sh with a mailer that
// records its arguments.
#include "common/peers.h"
#include "common/host_fixture.h"
#include "host/hostops.h"
#include "protocols/mailto/mailtext.h"
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives each test its own directory with a recording mailer, the path of the file it writes, and a
// sentinel path that exists only if some text was run as a command. The pool backs the text
// buffers in Expand. The base fixture is set up first and torn down last.
class CommandTest : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        char pattern[] = "/tmp/cvtest-mailcmd-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern is a writable array and dir
        // is taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        recorder = dir + "/recorder";
        argvFile = dir + "/argv";
        sentinel = dir + "/sentinel";
        std::ofstream s(recorder);
        // Each argument is written with a NUL after it, which keeps empty arguments and those with
        // blanks or line breaks apart. The redirection creates the file even when there are no
        // arguments.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << argvFile << "'\nexit 0\n";
        // Closed before use, so that the script is fully written and no longer open for writing
        // when it is executed.
        s.close();
        chmod(recorder.c_str(), 0755);
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 1024, ASOPOOL_Threshold, 1024);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        FreeSysObject(ASOT_MEMPOOL, pool);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cleanup";
        cvtest::HostTest::TearDown();
    }

    // Expands a template without running it, for checks on the quoted text itself. The optional
    // result receives the expander's own return value, which is 0 for a refusal.
    std::string Expand(const std::string &templ, const MailerRecord &record, LONG *result = nullptr)
    {
        TextBuf buf;
        EXPECT_TRUE(TextBuf_Init(&buf, 16, 16, pool));
        LONG r = Mailto_ExpandCommand(&buf, templ.c_str(), &record);
        if (result)
            *result = r;
        // Copied before the buffer is freed; a missing text becomes a visible marker, since a
        // string can't be built from a null pointer.
        std::string s = buf.Data ? buf.Data : "<null>";
        TextBuf_Free(&buf);
        return s;
    }

    // What the recording mailer received, run as the host runs the command.
    std::vector<std::string> Run(const std::string &templ, const MailerRecord &record, LONG *status = nullptr)
    {
        // Without this, a command that never started would seem to have received the arguments of
        // the run before.
        unlink(argvFile.c_str());
        IHost *ih = HostInterface(host);
        // The expander and its record travel as untyped pointers, so their types must match what
        // the host calls them with; the compiler can't check it.
        LONG s = ih->Host_RunCommand(ih, (recorder + " " + templ).c_str(),
                                     reinterpret_cast<APTR>(&Mailto_ExpandCommand),
                                     const_cast<MailerRecord *>(&record), 0);
        DropInterface(reinterpret_cast<Interface *>(ih));
        if (status)
            *status = s;
        std::vector<std::string> args;
        std::string raw = cvtest::ReadFile(argvFile);
        // Every NUL closes one argument, so the bytes a, NUL, NUL give "a" and an empty one.
        size_t start = 0;
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == 0) {
                args.push_back(raw.substr(start, i - start));
                start = i + 1;
            }
        return args;
    }

    std::string dir, recorder, argvFile, sentinel;
    APTR pool = nullptr;
};

TEST_F(CommandTest, Codes)
{
    // This is the text that %P yields.
    host->MailerCommand = const_cast<STRPTR>("host-text");
    MailerRecord r = {"to@x", "from@x", "smtp.x", "reply@x", "", "T:CVMailToTemp.0"};
    // The file goes to the shell under its path on the system.
    char mapped[1024];
    ASSERT_TRUE(DosPathToHost("T:CVMailToTemp.0", mapped, sizeof mapped));
    // Codes work in either case. The unknown %x and %q and the lone % at the end vanish, which
    // leaves two blanks before end and one after it.
    EXPECT_EQ(Expand("m %H %m %r %F %P %S %% %x%q end %", r),
              std::string("m 'to@x' 'smtp.x' 'reply@x' '") + mapped + "' 'host-text' '(No_subject)' %  end ");
    // A null subject gets the same placeholder as the empty one above.
    r.Subject = nullptr;
    EXPECT_EQ(Expand("%s", r), "'(No_subject)'");
    r.Subject = "Hi";
    // Inside quotes of the template the value uses those quotes and brings none of its own.
    EXPECT_EQ(Expand("-s \"%S\"", r), "-s \"Hi\"");
    EXPECT_EQ(Expand("-s '%S'", r), "-s 'Hi'");
    host->MailerCommand = nullptr;
}

TEST_F(CommandTest, OptionLikeAddressesAreRefused)
{
    MailerRecord r = {"-oQ/tmp/x", "from@x", "smtp.x", "", "S", "f"};
    // Starts at 1, so that the 0 expected below can only come from the expander.
    LONG result = 1;
    Expand("m %H", r, &result);
    EXPECT_EQ(result, 0);
    r.Recipient = "to@x";
    // Blanks before the dash must not hide it.
    r.ReplyTo = "  -f evil";
    Expand("m %R", r, &result);
    EXPECT_EQ(result, 0);
    // A leading '-' elsewhere is only text.
    r.ReplyTo = "";
    r.Subject = "-v";
    Expand("m %H %S", r, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Mailto_OptionLike(" -x"));
    EXPECT_FALSE(Mailto_OptionLike("a-b"));
}

// Each value, in each kind of place in a template, reaches the mailer as
// exactly the text it is, and nothing of it runs.
TEST_F(CommandTest, EveryValueArrivesLiterally)
{
    // Besides shell syntax, the list has values that would create the sentinel if they ran, and a
    // last one with codes of the template language, which must not be expanded a second time.
    const std::vector<std::string> values = {
        "plain",
        "",
        "two words",
        "$(touch " + sentinel + ")",
        "`touch " + sentinel + "`",
        "it's \"quoted\"",
        "a;b|c&d>e<f",
        "*",
        "$HOME",
        "${HOME}",
        "trailing\\",
        "\\\\$x\\\"",
        "'",
        "\"",
        "'\"'\"",
        "!bang ~user #hash",
        "tab\there",
        "%S %% literal",
    };
    // expect turns a value into the argument list the mailer should get.
    struct Place {
        std::string templ;
        std::vector<std::string> (*expect)(const std::string &v);
    };
    // The places cover bare, double-quoted and single-quoted positions, text glued to the value,
    // and a $ or backslash right before it. For instance, "two words" in x%My must arrive as the
    // single argument "xtwo wordsy".
    const std::vector<Place> places = {
        {"%M", [](const std::string &v) { return std::vector<std::string>{v}; }},
        {"\"%M\"", [](const std::string &v) { return std::vector<std::string>{v}; }},
        {"'%M'", [](const std::string &v) { return std::vector<std::string>{v}; }},
        {"-s \"Re: %M\" end", [](const std::string &v) { return std::vector<std::string>{"-s", "Re: " + v, "end"}; }},
        {"-s 'Re: %M' end", [](const std::string &v) { return std::vector<std::string>{"-s", "Re: " + v, "end"}; }},
        {"x%My", [](const std::string &v) { return std::vector<std::string>{"x" + v + "y"}; }},
        {"\"$%M\"", [](const std::string &v) { return std::vector<std::string>{"$" + v}; }},
        {"$%M", [](const std::string &v) { return std::vector<std::string>{"$" + v}; }},
        {"\\%M", [](const std::string &v) { return std::vector<std::string>{"\\" + v}; }},
        {"\"\\%M\"", [](const std::string &v) { return std::vector<std::string>{"\\" + v}; }},
        {"%M%M", [](const std::string &v) { return std::vector<std::string>{v + v}; }},
        {"\"%M\"'%M'%M", [](const std::string &v) { return std::vector<std::string>{v + v + v}; }},
    };
    for (const Place &p : places)
        for (const std::string &v : values) {
            // The value goes into the third field, the one %M reads. The record only borrows the
            // pointer, and values outlives it.
            MailerRecord r = {"to@x", "from@x", v.c_str(), "", "S", "f"};
            LONG status = -1;
            std::vector<std::string> got = Run(p.templ, r, &status);
            EXPECT_EQ(status, 0) << p.templ << " with " << v;
            EXPECT_EQ(got, p.expect(v)) << p.templ << " with [" << v << "] as " << Expand(p.templ, r);
        }
    // One check after all runs is enough, because nothing removes the sentinel between them.
    EXPECT_NE(access(sentinel.c_str(), F_OK), 0) << "a value was run as a command";
}

TEST_F(CommandTest, LineBreaksInValuesBecomeBlanks)
{
    MailerRecord r = {"to@x", "from@x", "smtp", "", "one\r\ntwo\nthree", "f"};
    // Each \r and each \n becomes one blank, so \r\n leaves two, and the subject stays a single
    // argument.
    EXPECT_EQ(Run("%S \"%S\" '%S'", r), (std::vector<std::string>{"one  two three", "one  two three", "one  two three"}));
}

TEST_F(CommandTest, ExitStatusComesBack)
{
    IHost *ih = HostInterface(host);
    // With a null expander the command is run as it stands.
    EXPECT_EQ(ih->Host_RunCommand(ih, "exit 3", nullptr, nullptr, 0), 3);
    EXPECT_EQ(ih->Host_RunCommand(ih, "true", nullptr, nullptr, 0), 0);
    // An expander that refuses: nothing runs.
    MailerRecord r = {"-x", "", "", "", "", ""};
    std::string touch = "touch " + sentinel + " %H";
    // The recipient -x makes the expander refuse, and -1 can't be mistaken for an exit status,
    // which lies between 0 and 255.
    EXPECT_EQ(ih->Host_RunCommand(ih, touch.c_str(), reinterpret_cast<APTR>(&Mailto_ExpandCommand), &r, 0), -1);
    EXPECT_NE(access(sentinel.c_str(), F_OK), 0);
    DropInterface(reinterpret_cast<Interface *>(ih));
}

// What the mail page stores is an action string: the program's path, the
// separator byte 0xA0 and the arguments. It runs as the program with those
// arguments; a text without a prefix stays a shell template.
TEST_F(CommandTest, ActionStringsRunTheirProgram)
{
    // A second recorder with a blank in its name shows that the separator, not the first blank,
    // ends the path.
    std::string spaced = dir + "/my recorder";
    ASSERT_EQ(std::system(("cp '" + recorder + "' '" + spaced + "'").c_str()), 0);
    MailerRecord r = {"to@example.org", "from@x", "smtp.x", "", "Hi there", "f"};
    const std::string sep = "\xA0";
    // A path without separator runs with no arguments, and the recorder still creates its file.
    // Empty args therefore don't tell that case from a refusal, which is why ran is stated
    // separately. The separator alone does not make an action valid: a script prefix or an empty
    // path gives -1.
    const struct {
        const char *name;
        std::string command;
        LONG status;
        std::vector<std::string> args;  // what the recorder got; none when it never ran
        bool ran;
    } cases[] = {
        {"command", "x-command:///" + recorder + sep + "-t %h -s %s", 0, {"-t", "to@example.org", "-s", "Hi there"}, true},
        {"prefix in capitals", "X-Command:///" + recorder + sep + "%H", 0, {"to@example.org"}, true},
        {"path with a blank", "x-command:///" + spaced + sep + "-t %h", 0, {"-t", "to@example.org"}, true},
        {"path alone", "x-command:///" + recorder, 0, {}, true},
        {"plain template", recorder + " -t %h", 0, {"-t", "to@example.org"}, true},
        {"script", "x-rexx:///SEND" + sep, -1, {}, false},
        {"empty path", "x-command:///" + sep + "-t %h", -1, {}, false},
    };
    IHost *ih = HostInterface(host);
    for (const auto &c : cases) {
        // A record left by the previous case would make a refused command look as if it had run.
        unlink(argvFile.c_str());
        testing::internal::CaptureStderr();
        LONG status = ih->Host_RunCommand(ih, c.command.c_str(), reinterpret_cast<APTR>(&Mailto_ExpandCommand), &r, 0);
        // Fetched before any check or continue, so that the capture has ended when the next case
        // starts one.
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(cvtest::FileExists(argvFile), c.ran) << c.name;
        if (!c.ran) {
            EXPECT_FALSE(said.empty()) << c.name << ": a refusal says why";
            continue;
        }
        std::vector<std::string> args;
        std::string raw = cvtest::ReadFile(argvFile);
        for (size_t start = 0, i = 0; i < raw.size(); ++i)
            if (raw[i] == 0) {
                args.push_back(raw.substr(start, i - start));
                start = i + 1;
            }
        EXPECT_EQ(args, c.args) << c.name;
    }
    DropInterface(reinterpret_cast<Interface *>(ih));
}

}  // namespace
