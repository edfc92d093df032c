// A reference host attached to the test's task, with this build's libraries.
#pragma once

#include "common/test_env.h"
#include "host/host.h"

#include <gtest/gtest.h>

namespace cvtest {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseBuildLibraries();
        // The TLS library reads its settings at its first use, and the
        // host's trusted store is AmiSSL:certs: neither is the machine's.
        SetAssign("AmiSSL", UseOwnOpenSslConfig().c_str());
        host = HostCreate();
        ASSERT_NE(host, nullptr);
        HostAttachTask(host);
        SetIoErr(0);
    }
    void TearDown() override
    {
        HostDetachTask();
        HostDestroy(host);
    }
    CVHostBase *host = nullptr;
};

}  // namespace cvtest
