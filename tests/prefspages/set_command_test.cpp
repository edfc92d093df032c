// cvhost prefs set: fields named or given by offset, the gadgets operated,
// the mask and the changed fields printed, the record saved for the next
// command; refused gadgets and values as errors that change nothing.
#include "common/image_testkit.h"
#include "common/peers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

namespace {

class SetCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CV_CROSSCOMPILING)
            GTEST_SKIP() << "cvhost is a target binary; the test runs under the emulator";
        file = cvtest::MakeTempDir("prefs-set") + "/prefs.txt";
    }
    // Exit status; out holds standard output and error together.
    int Run(const std::string &args, std::string *out)
    {
        int rc = cvtest::RunCommand("CV_PREFS=" + cvtest::ShellQuote(file) + " CV_LIBS=" CV_TEST_LIB_DIR " " CV_CVHOST
                                    " prefs " + args + " 2>&1",
                                    out);
        return rc;
    }
    std::string file;
};

TEST_F(SetCommand, OperatesAppliesPrintsTheChangesAndSavesThem)
{
    std::string out;
    ASSERT_EQ(Run("set CacheSizeKB=0 +980=me@corvane.test --apply", &out), 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "mask 0x2");
    EXPECT_NE(out.find("\n+20 CacheSizeKB "), std::string::npos) << out;
    EXPECT_NE(out.find(" -> 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n+980 EMailAddress \"\" -> \"me@corvane.test\"\n"), std::string::npos) << out;
    ASSERT_EQ(Run("apply", &out), 0) << out;
    EXPECT_EQ(out, "mask 0x0\n");
}

TEST_F(SetCommand, WhatNoGadgetCanGiveIsAnErrorThatChangesNothing)
{
    struct Case {
        std::string edit, message;
    };
    const Case cases[] = {
        {"CacheSizeKB=1500", "CacheSizeKB=1500: the slider gives whole MB (multiples of 1024) only"},
        {"Pens[4]=r1,1,1", "Pens[4]=r1,1,1: the gadget is disabled"},
        {"NoSuchField=1", "NoSuchField=1: no page of the preferences window edits this field"},
        {"HtmlExtrasSeconds_752=31", "HtmlExtrasSeconds_752=31: the slider cannot give 31"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_NE(Run("set RealName=Someone " + c.edit + " --apply", &out), 0) << c.edit;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        ASSERT_EQ(Run("apply", &out), 0) << out;
        EXPECT_EQ(out, "mask 0x0\n") << c.edit;
    }
}

}  // namespace
