// The page table, the building and disposing of all pages, and the field
// routines every page's transfer functions share.
#include "prefs/cacerts_private.h"
#include "prefs/fonts_private.h"
#include "prefs/prefs_private.h"
#include "prefs/pages_basic.h"
#include "prefs/page_usercerts.h"
#include "prefs/page_mimetypes.h"
#include "prefs/page_network.h"
#include "prefs/lists_private.h"
#include "prefs/page_buttonbar.h"
#include "prefs/menuedit.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// A page whose contents come with a later piece of work: a group with no
// gadgets (only a space that takes the page's box), which reads nothing and
// reports no change.
Object *EmptyPage(CVPrefsWindowData *) { return MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle)); }
void NothingFromPrefs(CVPrefsWindowData *, const CVPrefs *) {}
ULONG NothingToPrefs(CVPrefsWindowData *, CVPrefs *, const CVPrefs *) { return 0; }

constexpr PrefsPage Stub(CONST_STRPTR name)
{
    return PrefsPage{name, EmptyPage, NothingFromPrefs, NothingToPrefs, nullptr, 0, 0};
}

// Brings BOOL fields and gadget attributes to plain true or false before they are compared. A
// field stored as -1 and a checkmark giving 1 both become true and count as equal, where the raw
// values would report a change.
bool Truth(IPTR value) { return value != 0; }

// The last two values are the first gadget slot and the number of slots, taken from the enum's
// bounds, so a gadget added before BUTTONBAR_GADGET_END is counted without a change here.
constexpr PrefsPage kButtonBarPage = {"button bar", ButtonBar_CreatePage, ButtonBar_FromPrefs, ButtonBar_ToPrefs,
                                      nullptr, BUTTONBAR_GADGET_CYCLE, BUTTONBAR_GADGET_END - BUTTONBAR_GADGET_CYCLE};
constexpr PrefsPage kMenuEditPage = {"menu editor", MenuEdit_CreatePage, MenuEdit_FromPrefs, MenuEdit_ToPrefs,
                                     nullptr, MENUEDIT_GADGET_TREE, MENUEDIT_GADGET_END - MENUEDIT_GADGET_TREE};
constexpr PrefsPage kFontsPage = {"fonts", Fonts_CreatePage, Fonts_FromPrefs, Fonts_ToPrefs, nullptr,
                                  FONTS_GADGET_DIRECTORY, FONTS_GADGET_END - FONTS_GADGET_DIRECTORY};

// Its files move only once the new record is installed.
constexpr PrefsPage kCACertsPage = {"CA certificates", CACerts_CreatePage, CACerts_FromPrefs, CACerts_ToPrefs,
                                    CACerts_Installed, 0, 0};

}  // namespace

// A row holds the page's name, its create, load and store functions, an optional function for
// after the record is installed, and its slot range. With 0, 0 there is no range to clear when
// creation fails. The two action lists share one enum, so the first one's count stops at
// ACTIONS2_LIST, where the second begins. A row left out would still compile and leave null
// functions in the last entry.
const PrefsPage kPrefsPages[PAGE_COUNT] = {
    PrefsPage{"general", GeneralPage_CreatePage, GeneralPage_FromPrefs,
              GeneralPage_ToPrefs, nullptr, SLOT_GENERAL, SLOT_GENERAL_COUNT},
    PrefsPage{"general options", GeneralOptionsPage_CreatePage, GeneralOptionsPage_FromPrefs,
              GeneralOptionsPage_ToPrefs, nullptr, SLOT_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS_COUNT},
    PrefsPage{"paths", PathsPage_CreatePage, PathsPage_FromPrefs,
              PathsPage_ToPrefs, nullptr, SLOT_PATHS, SLOT_PATHS_COUNT},
    PrefsPage{"MIME types", MimeTypes_CreatePage, MimeTypes_FromPrefs, MimeTypes_ToPrefs, nullptr, 0, 0},
    PrefsPage{"interface", InterfacePage_CreatePage, InterfacePage_FromPrefs,
              InterfacePage_ToPrefs, nullptr, SLOT_INTERFACE, SLOT_INTERFACE_COUNT},
    kButtonBarPage,
    PrefsPage{"template list", TemplateListPage_CreatePage, TemplateListPage_FromPrefs,
              TemplateListPage_ToPrefs, nullptr, TEMPLATES_LIST, TEMPLATES_END - TEMPLATES_LIST},
    PrefsPage{"first action list", ActionList1Page_CreatePage, ActionList1Page_FromPrefs,
              ActionList1Page_ToPrefs, nullptr, ACTIONS1_LIST, ACTIONS2_LIST - ACTIONS1_LIST},
    PrefsPage{"second action list", ActionList2Page_CreatePage, ActionList2Page_FromPrefs,
              ActionList2Page_ToPrefs, nullptr, ACTIONS2_LIST, ACTIONS_END - ACTIONS2_LIST},
    kMenuEditPage,
    PrefsPage{"HTML", HtmlPage_CreatePage, HtmlPage_FromPrefs,
              HtmlPage_ToPrefs, nullptr, SLOT_HTML, SLOT_HTML_COUNT},
    kFontsPage,
    PrefsPage{"HTML options", HtmlOptionsPage_CreatePage, HtmlOptionsPage_FromPrefs,
              HtmlOptionsPage_ToPrefs, nullptr, SLOT_HTML_OPTIONS, SLOT_HTML_OPTIONS_COUNT},
    PrefsPage{"HTML extras", HtmlExtrasPage_CreatePage, HtmlExtrasPage_FromPrefs,
              HtmlExtrasPage_ToPrefs, nullptr, SLOT_HTML_EXTRAS, SLOT_HTML_EXTRAS_COUNT},
    {"security", SecurityPage_CreatePage, SecurityPage_FromPrefs, SecurityPage_ToPrefs, nullptr,
     SECURITY_GADGET_FIRST, SECURITY_GADGETS},
    kCACertsPage,
    PrefsPage{"client certificates", UserCerts_CreatePage, UserCerts_FromPrefs, UserCerts_ToPrefs, nullptr,
              SLOT_USER_CERTS, SLOT_USER_CERTS_COUNT},
    {"ciphers", Ciphers_CreatePage, Ciphers_FromPrefs, Ciphers_ToPrefs, nullptr, 0, 0},
    PrefsPage{"network", NetworkPage_CreatePage, NetworkPage_FromPrefs,
              NetworkPage_ToPrefs, nullptr, SLOT_NETWORK, SLOT_NETWORK_COUNT},
    PrefsPage{"proxy", ProxyPage_CreatePage, ProxyPage_FromPrefs,
              ProxyPage_ToPrefs, nullptr, SLOT_PROXY, SLOT_PROXY_COUNT},
    PrefsPage{"mail", MailPage_CreatePage, MailPage_FromPrefs,
              MailPage_ToPrefs, nullptr, SLOT_MAIL, SLOT_MAIL_COUNT},
    PrefsPage{"network options", NetworkOptionsPage_CreatePage, NetworkOptionsPage_FromPrefs,
              NetworkOptionsPage_ToPrefs, nullptr, SLOT_NETWORK_OPTIONS, SLOT_NETWORK_OPTIONS_COUNT},
    PrefsPage{"cache", CachePage_CreatePage, CachePage_FromPrefs,
              CachePage_ToPrefs, nullptr, SLOT_CACHE, SLOT_CACHE_COUNT},
    PrefsPage{"user details", UserDetailsPage_CreatePage, UserDetailsPage_FromPrefs,
              UserDetailsPage_ToPrefs, nullptr, SLOT_USER_DETAILS, SLOT_USER_DETAILS_COUNT},
    PrefsPage{"rule list", RuleListPage_CreatePage, RuleListPage_FromPrefs, RuleListPage_ToPrefs, nullptr, 0, 0},
    PrefsPage{"profile list", ProfileListPage_CreatePage, ProfileListPage_FromPrefs, ProfileListPage_ToPrefs,
              nullptr, 0, 0},
};

// Names the pages by id, apart from their order in kPrefsPages. Each page stands here once; one
// entered twice would push another out, and the array size would not show it.
const PrefsPageId kFromPrefsOrder[PAGE_COUNT] = {
    PAGE_MENUS,       PAGE_BUTTON_BAR,   PAGE_ACTIONS_1,  PAGE_NETWORK,      PAGE_MIME_TYPES,
    PAGE_SECURITY,    PAGE_USER_DETAILS, PAGE_MAIL,       PAGE_PATHS,        PAGE_HTML_OPTIONS,
    PAGE_GENERAL,     PAGE_INTERFACE,    PAGE_GENERAL_OPTIONS, PAGE_CACHE,   PAGE_PROXY,
    PAGE_RULES,       PAGE_FONTS,        PAGE_CA_CERTS,   PAGE_USER_CERTS,   PAGE_CIPHERS,
    PAGE_HTML,        PAGE_ACTIONS_2,    PAGE_HTML_EXTRAS, PAGE_NETWORK_OPTIONS, PAGE_TEMPLATES,
    PAGE_PROFILES,
};

// The same sequence as kFromPrefsOrder but for one page: PAGE_MIME_TYPES is fifth there and
// twenty-second here, after PAGE_ACTIONS_2. A new page has to be entered in both arrays.
const PrefsPageId kToPrefsOrder[PAGE_COUNT] = {
    PAGE_MENUS,       PAGE_BUTTON_BAR,   PAGE_ACTIONS_1,  PAGE_NETWORK,      PAGE_SECURITY,
    PAGE_USER_DETAILS, PAGE_MAIL,        PAGE_PATHS,      PAGE_HTML_OPTIONS, PAGE_GENERAL,
    PAGE_INTERFACE,   PAGE_GENERAL_OPTIONS, PAGE_CACHE,   PAGE_PROXY,        PAGE_RULES,
    PAGE_FONTS,       PAGE_CA_CERTS,     PAGE_USER_CERTS, PAGE_CIPHERS,      PAGE_HTML,
    PAGE_ACTIONS_2,   PAGE_MIME_TYPES,   PAGE_HTML_EXTRAS, PAGE_NETWORK_OPTIONS, PAGE_TEMPLATES,
    PAGE_PROFILES,
};

// All or nothing: TRUE leaves the pages and the blank page made and tied together, FALSE leaves
// none of them. data->Pages must hold nulls on entry, because a failure at page i disposes the
// whole array, including the entries after i.
BOOL PrefsWindow_CreatePages(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    for (ULONG i = 0; i < PAGE_COUNT; ++i) {
        const PrefsPage &page = base->Pages[i];
        data->Pages[i] = page.CreatePage(data);
        // For the client certificate page, first slot 160 and count 5 clear slots 160 to 164. This
        // comes before the disposal below, so the dead gadgets can't be reached while the other
        // pages go.
        if (!data->Pages[i]) {
            // A group that failed has disposed the gadgets given to it:
            // nothing of this page may be reached any more.
            for (ULONG g = page.FirstGadget; g < page.FirstGadget + page.GadgetCount && g < PREFS_GADGETS; ++g)
                data->Gadgets[g] = nullptr;
            PrefsWindow_DisposePages(data);
            return FALSE;
        }
    }
    // Kept in the base and not in data->Pages, so PrefsWindow_DisposePages has to dispose it
    // separately.
    base->BlankPage = MUI_NewObject(MUIC_Rectangle);
    if (!base->BlankPage) {
        PrefsWindow_DisposePages(data);
        return FALSE;
    }
    // Ties between gadgets, in this order.
    NetworkPages_NotifyButtons(data);
    // The ties start only after the last step that can return FALSE, when the pages have all been
    // created.
    HtmlPage_Notify(data);
    ProxyPage_NotifySwitches(data);
    GeneralPage_Notify(data);
    MailPage_Notify(data);
    CachePage_Notify(data);
    NetworkOptionsPage_Notify(data);
    NetworkPage_NotifySliders(data);
    return TRUE;
}

// Also serves a half-built window. Pointers are nulled as their objects go, so a second call finds
// nulls instead of objects already freed.
void PrefsWindow_DisposePages(CVPrefsWindowData *data)
{
    // Only the roots: a gadget goes with the page it lies in.
    for (Object *&page : data->Pages) {
        MUI_DisposeObject(page);
        page = nullptr;
    }
    // The slots are only cleared: their gadgets went with the pages, and disposing them here would
    // free them twice.
    for (Object *&gadget : data->Gadgets)
        gadget = nullptr;
    MUI_DisposeObject(data->Base->BlankPage);
    data->Base->BlankPage = nullptr;
}

// ---------------------------------------------------------------- field routines

ULONG PrefsField_Bool(Object *checkmark, CVPrefs *newPrefs, const CVPrefs *oldPrefs, BOOL CVPrefs::*field, ULONG bit)
{
    // The field routines share one contract: an unchanged field returns 0 and leaves newPrefs
    // alone, a changed one is written and returns the caller's bit. newPrefs must therefore
    // already hold the old value, or an unchanged field would be left unset.
    bool selected = Truth(CV_GetAttr(checkmark, MUIA_Selected));
    if (selected == Truth(oldPrefs->*field))
        return 0;
    newPrefs->*field = selected ? TRUE : FALSE;
    return bit;
}

ULONG PrefsField_InvertedBool(Object *checkmark, CVPrefs *newPrefs, const CVPrefs *oldPrefs, BOOL CVPrefs::*field,
                              ULONG bit)
{
    // The field means the opposite of the checkmark. A selected checkmark gives stored false: with
    // TRUE in the old record, FALSE is written and bit returned; with FALSE there, nothing
    // changes.
    bool stored = !Truth(CV_GetAttr(checkmark, MUIA_Selected));
    if (stored == Truth(oldPrefs->*field))
        return 0;
    newPrefs->*field = stored ? TRUE : FALSE;
    return bit;
}

ULONG PrefsField_Integer(Object *gadget, Tag attr, CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG CVPrefs::*field,
                         ULONG bit)
{
    // The attribute is cut to an unsigned 32-bit value, so a negative one would be stored as a
    // very large number. No range is checked here; the gadget has to keep its own limits.
    auto value = static_cast<ULONG>(CV_GetAttr(gadget, attr));
    if (value == oldPrefs->*field)
        return 0;
    newPrefs->*field = value;
    return bit;
}

ULONG PrefsField_Index(Object *gadget, Tag attr, CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG CVPrefs::*field,
                       ULONG bit)
{
    // Index 0 is a value like any other: going from entry 2 to entry 0 writes 0 and returns bit.
    return PrefsField_Integer(gadget, attr, newPrefs, oldPrefs, field, bit);
}

ULONG PrefsField_String(Object *string, CVPrefs *newPrefs, const CVPrefs *oldPrefs, STRPTR CVPrefs::*field, ULONG bit)
{
    auto contents = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
    if (!contents)
        contents = "";
    // A null field and an empty gadget count as the same, so a string that was never set does not
    // show up as a change.
    CONST_STRPTR old = oldPrefs->*field ? oldPrefs->*field : "";
    if (std::strcmp(contents, old) == 0)
        return 0;
    // The contents belong to the gadget, so the record gets a copy from its own pool. When that
    // fails, newPrefs keeps its old pointer and the caller gets PREFS_CHANGE_FAILED in place of
    // bit, so the result has to be checked for it.
    STRPTR copy = CV_StrDupPooled(newPrefs->Pool, contents);
    if (!copy)
        return PREFS_CHANGE_FAILED;
    newPrefs->*field = copy;
    return bit;
}

void PrefsLoad_Bool(Object *checkmark, BOOL value) { CV_SetAttr(checkmark, MUIA_Selected, Truth(value) ? TRUE : FALSE); }

void PrefsLoad_InvertedBool(Object *checkmark, BOOL value)
{
    // The counterpart of PrefsField_InvertedBool. A field has to use the inverted pair for both
    // directions, or it would flip each time the page is loaded and stored.
    CV_SetAttr(checkmark, MUIA_Selected, Truth(value) ? FALSE : TRUE);
}
