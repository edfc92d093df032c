// A probe class for the toolkit's tests: an Area.mui subclass that records
// what reaches it (its own attributes, the render methods, events) and can
// be told to act inside those methods.
#pragma once

#include "intuition/answers.h"
#include "mui/mui.h"
#include "mui/muitest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

constexpr Tag PROBE_Value = 0x80000101;  // a custom attribute, kept and passed up
constexpr Tag PROBE_Name = 0x80000102;   // I: a name for the log
constexpr IPTR PROBEM_Ping = 0x80000103; // counted in pings

struct ProbeData {
    IPTR value;
    ULONG sets;  // sets of PROBE_Value that reached the probe
    CONST_STRPTR name;
    MUI_EventHandlerNode handler;
    bool handlerAdded;
    ULONG events;  // MUIM_HandleEvent calls
    std::vector<std::string> *log;
    std::function<IPTR(Object *, IntuiMessage *, LONG)> *onEvent;
    std::function<void(Object *)> *onDraw;
    std::function<void(Object *)> *onSetup;
    std::function<void(Object *)> *onCleanup;
    ULONG minWidth, minHeight;
    ULONG pings;
};

// The probe class, made once.
MUI_CustomClass *ProbeClass();
// A probe with the given creation tags after its own.
template <typename... Args>
Object *NewProbe(CONST_STRPTR name, Args... tags)
{
    return NewObject(ProbeClass()->mcc_Class, nullptr, PROBE_Name, name, tags...);
}
ProbeData *Probe(Object *obj);
IPTR Attr(Object *obj, Tag attr);

// Every toolkit test ends with the objects and memory it started with.
class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MUIMasterLibraryInstall();
        ProbeClass();
        ScriptedAnswersClear();
        live = MUI_LiveObjects();
        blocks = ExecLiveBlocks();
    }
    void TearDown() override
    {
        // A request nobody scripted an answer for is the test's fault.
        EXPECT_EQ(ScriptedRequestsUnanswered(), 0u);
        EXPECT_EQ(MUI_LiveObjects(), live);
        EXPECT_EQ(ExecLiveBlocks(), blocks);
    }
    size_t live = 0, blocks = 0;
};
