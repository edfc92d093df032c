// A default preferences record with two entries in every list, for the
// tests of copying, comparing and saving records.
#pragma once

#include "interfaces/prefs.h"

#include <cstring>
#include <string>

namespace {

// Builds a preferences record for tests, starting from the defaults and filling its lists. Arrays
// and texts are allocated through the record itself, and a running number makes each text
// different, so a field that is lost or swapped in copying or saving shows up. Each count must
// match the length of its array. Nothing here frees the record; it passes to the caller.
template <typename T>
inline T *Items(CVPrefs *p, ULONG n)
{
    auto *a = static_cast<T *>(HostPrefsAlloc(p, n * sizeof(T)));
    // Zeroed because the code below sets only some fields of certain entries; the others then read
    // as 0 or NULL.
    std::memset(static_cast<void *>(a), 0, n * sizeof(T));
    return a;
}

// A default record with two entries in every list, every text distinct.
inline CVPrefs *Populated()
{
    CVPrefs *p = HostNewDefaultPrefs();
    int serial = 0;
    // The number goes up with each call: the first texts are "smtp.example.0", "text/x-1" and
    // "ext2". A new call in the middle renumbers all later texts.
    auto S = [&](const char *base) { return HostPrefsStrDup(p, (base + std::to_string(serial++)).c_str()); };
    p->SMTPServer = S("smtp.example.");
    p->host_4 = 0x11111111;
    p->reserved_992[3] = 0x22222222;

    p->MimeTypeCount = 2;
    p->MimeTypes = Items<MimeTypeRecord>(p, 2);
    for (int i = 0; i < 2; ++i) {
        MimeTypeRecord &m = p->MimeTypes[i];
        m = {S("text/x-"), S("ext"), S("viewer"), S("args"), S("\x03RAM:dir"), 1};
    }
    p->ActionList1Count = p->ActionList2Count = 2;
    p->ActionList1 = Items<NamedActionItem>(p, 2);
    p->ActionList2 = Items<NamedActionItem>(p, 2);
    for (int i = 0; i < 2; ++i) {
        p->ActionList1[i] = {S("name"), S("x-rexx:///script\xA0")};
        p->ActionList2[i] = {S("name"), S("plain")};
    }
    // Menu 1: title with a submenu (holding a user item) and a bar.
    MenuItemRecord *menu = Items<MenuItemRecord>(p, 4);
    menu[0].Kind = 0;
    // The menu is one flat array, each parent followed by its children, and ChildCount counts
    // direct children only. The title's two are the submenu and the bar; the user item between
    // them belongs to the submenu, so the bar is at index 3.
    menu[0].ChildCount = 2;
    menu[1].Kind = MENUITEM_SUBMENU;
    menu[1].Label = S("sub");
    menu[1].ChildCount = 1;
    menu[2].Kind = MENUITEM_USER;
    menu[2].Label = S("item");
    menu[2].Action = S("x-command:///c:dir\xA0");
    menu[3].Kind = MENUITEM_BAR;
    p->Menus[0] = menu;

    p->ButtonBarCount = 2;
    p->ButtonBarItems = Items<ButtonBarItem>(p, 2);
    for (int i = 0; i < 2; ++i)
        p->ButtonBarItems[i] = {static_cast<WORD>(i), 0x5A5A, S("label"), S("image"), 2, 1, S("action")};

    p->RuleCount = 2;
    p->Rules = Items<RuleItem>(p, 2);
    for (int i = 0; i < 2; ++i) {
        RuleItem &r = p->Rules[i];
        r.Options = 0x8DCE0008;
        r.ProfileOptions2 = 0x0C01;
        r.PatternCount = 2;
        r.Patterns = Items<RulePattern>(p, 2);
        // One pattern has no compiled form and the next one has, so both cases are covered.
        r.Patterns[0] = {S("plain"), nullptr, 0, 1};
        STRPTR text = S("#?.html");
        // For the first rule the text is "#?.html29", nine characters, so size is 21: twenty
        // filler bytes and a final zero. The filler is no real pattern, so it serves for copying
        // and comparing, not for matching.
        size_t size = 2 * std::strlen(text) + 3;
        auto *compiled = static_cast<UBYTE *>(HostPrefsAlloc(p, static_cast<ULONG>(size)));
        std::memset(compiled, 'c', size - 1);
        compiled[size - 1] = 0;
        r.Patterns[1] = {text, compiled, 1, 0};
    }
    p->FontSetCount = 2;
    p->FontSets = Items<FontSetRecord>(p, 2);
    for (int i = 0; i < 2; ++i) {
        p->FontSets[i].Name = S("set");
        for (int s = 0; s < FONTSET_SIZES; ++s) {
            p->FontSets[i].FirstFont[s] = S("first.font/");
            p->FontSets[i].SecondFont[s] = S("second.font/");
        }
        p->FontSets[i].Family = 1;
    }
    p->MimePluginStateCount = 2;
    p->MimePluginStates = Items<MimePluginState>(p, 2);
    for (int i = 0; i < 2; ++i)
        p->MimePluginStates[i] = {S("audio/x-"), S("plugin"), 1};
    p->TemplateCount = 2;
    p->Templates = Items<TemplateItem>(p, 2);
    for (int i = 0; i < 2; ++i)
        p->Templates[i] = {S("name"), S("template"), S("short")};
    p->GestureCount = 2;
    p->Gestures = Items<GestureRow>(p, 2);
    for (int i = 0; i < 2; ++i) {
        p->Gestures[i].Kind = MENUITEM_USER;
        p->Gestures[i].Name = S("gesture");
        p->Gestures[i].Action = S("action");
        p->Gestures[i].Code = 0x12;
    }
    p->ProfileCount = 2;
    p->Profiles = Items<ProfileItem>(p, 2);
    // All texts are NULL here and all are set in the next entry, so code that handles profiles
    // meets both.
    p->Profiles[0] = {12, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0};  // host-provided
    p->Profiles[1] = {130, S("own"), S("a"), S("b"), S("c"), S("d"), S("e"), 0, 1};
    return p;
}

}  // namespace
