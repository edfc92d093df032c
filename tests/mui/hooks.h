// Hooks for the toolkit's tests: a Hook whose entry runs a function, and a
// recorder of an object's notifications.
#pragma once

#include "mui/mui.h"

#include <functional>
#include <string>
#include <vector>

struct TestHook {
    Hook hook;
    std::function<IPTR(APTR object, APTR message)> fn;

    explicit TestHook(std::function<IPTR(APTR, APTR)> f) : hook{}, fn(std::move(f))
    {
        hook.h_Entry = &Entry;
        hook.h_Data = this;
    }
    TestHook(const TestHook &) = delete;
    TestHook &operator=(const TestHook &) = delete;

    static IPTR Entry(Hook *h, APTR object, APTR message) { return static_cast<TestHook *>(h->h_Data)->fn(object, message); }
};

// Records "name=value" for every notification of the attributes it watches.
struct NotifyLog {
    std::vector<std::string> entries;
    TestHook hook{[this](APTR, APTR message) {
        auto *words = static_cast<IPTR *>(message);
        entries.push_back(reinterpret_cast<const char *>(words[0]) + std::string("=") + std::to_string(LONG(words[1])));
        return IPTR(0);
    }};
    void Watch(Object *obj, Tag attr, const char *name)
    {
        DoMethod(obj, MUIM_Notify, attr, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook, &hook.hook, name,
                 MUIV_TriggerValue);
    }
};
