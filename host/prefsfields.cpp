// The field table of the preferences record and everything that walks it:
// the deep copy, the comparison, the checks and the preferences file.
#include "host/prefsfields.h"
#include "support/cvsupport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

// Describes a plain member of a list item. The offset used for access comes from offsetof in this
// build; the target number is only passed on in reports. Page and change bits stay empty, because
// Walk reports those of the top-level row that owns the list.
#define ITEM(type, member, target, kind) {#member, offsetof(type, member), target, PrefsKind::kind, "", 0}
// The row count is taken from the array itself, so an added row needs no second edit.
#define TABLE(type, target, rows) {#type, sizeof(type), target, rows, std::size(rows)}

// The kind of a row decides how a field is copied, checked, printed and parsed. A pointer given a
// number kind would be left out of the deep copy and keep pointing into the source record's pool.
const PrefsField kMimeTypeRows[] = {
    ITEM(MimeTypeRecord, Type, 0, String),        ITEM(MimeTypeRecord, Extensions, 4, String),
    ITEM(MimeTypeRecord, Viewer, 8, String),      ITEM(MimeTypeRecord, ViewerArgs, 12, String),
    ITEM(MimeTypeRecord, Directory, 16, String),  ITEM(MimeTypeRecord, Action, 20, Index),
};
const PrefsRecordTable kMimeType = TABLE(MimeTypeRecord, 24, kMimeTypeRows);

const PrefsField kMimePluginStateRows[] = {
    ITEM(MimePluginState, MimeType, 0, String),
    ITEM(MimePluginState, PluginName, 4, String),
    ITEM(MimePluginState, Enabled, 8, Bool),
};
const PrefsRecordTable kMimePluginState = TABLE(MimePluginState, 12, kMimePluginStateRows);

const PrefsField kNamedActionRows[] = {
    ITEM(NamedActionItem, Name, 0, String),
    ITEM(NamedActionItem, Action, 4, Action),
};
// Shared by ActionList1 and ActionList2, so a new row here changes the file text of both lists.
const PrefsRecordTable kNamedAction = TABLE(NamedActionItem, 8, kNamedActionRows);

// Submenus have no pointer of their own: children lie in the same array, and ChildCount says how
// many belong to an item. The whole length is found by MenuLengthWithin.
const PrefsField kMenuItemRows[] = {
    ITEM(MenuItemRecord, Kind, 0, SWord),
    ITEM(MenuItemRecord, Label, 2, String),
    ITEM(MenuItemRecord, Action, 6, Action),
    ITEM(MenuItemRecord, ChildCount, 10, Signed),
};
const PrefsRecordTable kMenuItem = TABLE(MenuItemRecord, 14, kMenuItemRows);

const PrefsField kButtonBarItemRows[] = {
    ITEM(ButtonBarItem, Kind, 0, SWord),     {"host_2", offsetof(ButtonBarItem, host_2), 2, PrefsKind::Word, "host", 0},
    ITEM(ButtonBarItem, Label, 4, String),   ITEM(ButtonBarItem, Image, 8, String),
    ITEM(ButtonBarItem, Number1, 12, SWord), ITEM(ButtonBarItem, Number2, 14, SWord),
    ITEM(ButtonBarItem, Action, 16, Action),
};
const PrefsRecordTable kButtonBarItem = TABLE(ButtonBarItem, 20, kButtonBarItemRows);

// For the Compiled row the two extra offsets are those of Text and IsCompiled, not of a count.
// Text has to stay before Compiled, because checking and loading the parsed bytes both need a text
// that was dealt with already.
const PrefsField kRulePatternRows[] = {
    ITEM(RulePattern, Text, 0, String),
    {"Compiled", offsetof(RulePattern, Compiled), 4, PrefsKind::Compiled, "", 0, 0, offsetof(RulePattern, Text),
     offsetof(RulePattern, IsCompiled)},
    ITEM(RulePattern, IsCompiled, 8, Number),
    ITEM(RulePattern, IsPlain, 12, Number),
};
const PrefsRecordTable kRulePattern = TABLE(RulePattern, 16, kRulePatternRows);

// A list inside a list. PatternCount stands before Patterns so that the saved text gives the count
// before the first item, which Locate needs to make the array.
const PrefsField kRuleItemRows[] = {
    ITEM(RuleItem, Options, 0, Mask),
    ITEM(RuleItem, ProfileOptions2, 4, Word),
    {"reserved_6", offsetof(RuleItem, reserved_6), 6, PrefsKind::Word, "host", 0},
    ITEM(RuleItem, PatternCount, 8, Count),
    {"Patterns", offsetof(RuleItem, Patterns), 12, PrefsKind::Array, "", 0, 0, offsetof(RuleItem, PatternCount), 0,
     &kRulePattern},
};
const PrefsRecordTable kRuleItem = TABLE(RuleItem, 16, kRuleItemRows);

// One row per array element, with the index as part of the name, so "FirstFont[3]" is a complete
// field name and not an item of a list.
#define FONT(which, i, target) {#which "[" #i "]", offsetof(FontSetRecord, which[i]), target, PrefsKind::String, "", 0}
const PrefsField kFontSetRows[] = {
    ITEM(FontSetRecord, Name, 0, String),
    FONT(FirstFont, 0, 4),   FONT(FirstFont, 1, 8),   FONT(FirstFont, 2, 12),  FONT(FirstFont, 3, 16),
    FONT(FirstFont, 4, 20),  FONT(FirstFont, 5, 24),  FONT(FirstFont, 6, 28),
    FONT(SecondFont, 0, 32), FONT(SecondFont, 1, 36), FONT(SecondFont, 2, 40), FONT(SecondFont, 3, 44),
    FONT(SecondFont, 4, 48), FONT(SecondFont, 5, 52), FONT(SecondFont, 6, 56),
    ITEM(FontSetRecord, Family, 60, Index),
};
// The rows above are written out for seven sizes. With more, the extra fonts would be missing from
// the table and would escape copying and saving.
static_assert(FONTSET_SIZES == 7);
const PrefsRecordTable kFontSet = TABLE(FontSetRecord, 64, kFontSetRows);

const PrefsField kTemplateRows[] = {
    ITEM(TemplateItem, Name, 0, String),
    ITEM(TemplateItem, Template, 4, String),
    ITEM(TemplateItem, ShortText, 8, String),
};
const PrefsRecordTable kTemplate = TABLE(TemplateItem, 12, kTemplateRows);

// Kind takes two bytes and Name follows at target offset 2, so the pointers of this packed item
// can lie at odd places. That is why access goes through Get and Put.
const PrefsField kGestureRows[] = {
    ITEM(GestureRow, Kind, 0, SWord),     ITEM(GestureRow, Name, 2, String), ITEM(GestureRow, Action, 6, Action),
    ITEM(GestureRow, Code, 10, Number),   ITEM(GestureRow, Options, 14, Mask), ITEM(GestureRow, Enabled, 18, Bool),
};
const PrefsRecordTable kGesture = TABLE(GestureRow, 22, kGestureRows);

const PrefsField kProfileRows[] = {
    ITEM(ProfileItem, Id, 0, Number),     ITEM(ProfileItem, Name, 4, String),  ITEM(ProfileItem, TextA, 8, String),
    ITEM(ProfileItem, TextB, 12, String), ITEM(ProfileItem, TextC, 16, String), ITEM(ProfileItem, TextD, 20, String),
    ITEM(ProfileItem, TextE, 24, String), ITEM(ProfileItem, Flag, 28, SWord),  ITEM(ProfileItem, OwnB, 30, SWord),
};
const PrefsRecordTable kProfile = TABLE(ProfileItem, 32, kProfileRows);

// The record itself; its pages and change bits are those the pages report.
const PrefsField kPrefsRows[] = {
    {"Pool", offsetof(CVPrefs, Pool), 0, PrefsKind::Pool, "host", 0x0},
    {"host_4", offsetof(CVPrefs, host_4), 4, PrefsKind::Host, "host", 0x0},
    {"host_8", offsetof(CVPrefs, host_8), 8, PrefsKind::Host, "host", 0x0},
    {"Keep", offsetof(CVPrefs, Keep), 12, PrefsKind::Keep, "host", 0x0},
    {"host_16", offsetof(CVPrefs, host_16), 16, PrefsKind::Host, "host", 0x0},
    {"CacheSizeKB", offsetof(CVPrefs, CacheSizeKB), 20, PrefsKind::Number, "Cache", 0x2},
    {"HtmlOptionsCycle_24", offsetof(CVPrefs, HtmlOptionsCycle_24), 24, PrefsKind::Index, "HtmlOptions", 0x2},
    {"HtmlCheck_28", offsetof(CVPrefs, HtmlCheck_28), 28, PrefsKind::Bool, "Html", 0x80},
    {"ButtonBarCycle", offsetof(CVPrefs, ButtonBarCycle), 32, PrefsKind::Index, "ButtonBar", 0x1},
    {"ButtonBarCheck", offsetof(CVPrefs, ButtonBarCheck), 36, PrefsKind::Bool, "ButtonBar", 0x1},
    {"NetworkSlider_40", offsetof(CVPrefs, NetworkSlider_40), 40, PrefsKind::Number, "Network", 0x2001},
    {"NetworkSlider_44", offsetof(CVPrefs, NetworkSlider_44), 44, PrefsKind::Number, "Network", 0x2002},
    {"Pens[0]", offsetof(CVPrefs, Pens[0]), 48, PrefsKind::Pen, "Html", 0x1},
    {"Pens[1]", offsetof(CVPrefs, Pens[1]), 80, PrefsKind::Pen, "Html", 0x1},
    {"Pens[2]", offsetof(CVPrefs, Pens[2]), 112, PrefsKind::Pen, "Html", 0x1},
    {"Pens[3]", offsetof(CVPrefs, Pens[3]), 144, PrefsKind::Pen, "Html", 0x1},
    {"Pens[4]", offsetof(CVPrefs, Pens[4]), 176, PrefsKind::Pen, "Html", 0x1},
    {"Pens[5]", offsetof(CVPrefs, Pens[5]), 208, PrefsKind::Pen, "Html", 0x1},
    {"Pens[6]", offsetof(CVPrefs, Pens[6]), 240, PrefsKind::Pen, "Html", 0x1},
    {"Pens[7]", offsetof(CVPrefs, Pens[7]), 272, PrefsKind::Pen, "Html", 0x1},
    {"GeneralCheck_304", offsetof(CVPrefs, GeneralCheck_304), 304, PrefsKind::Bool, "General", 0x2},
    {"CacheSliderKB_308", offsetof(CVPrefs, CacheSliderKB_308), 308, PrefsKind::Number, "Cache", 0x2},
    {"HtmlCheck_312", offsetof(CVPrefs, HtmlCheck_312), 312, PrefsKind::Bool, "Html", 0x80},
    {"reserved_316[0]", offsetof(CVPrefs, reserved_316[0]), 316, PrefsKind::Host, "host", 0x0},
    {"reserved_316[1]", offsetof(CVPrefs, reserved_316[1]), 320, PrefsKind::Host, "host", 0x0},
    {"reserved_316[2]", offsetof(CVPrefs, reserved_316[2]), 324, PrefsKind::Host, "host", 0x0},
    {"NetworkSlider_328", offsetof(CVPrefs, NetworkSlider_328), 328, PrefsKind::Signed, "Network", 0x2},
    {"NetworkSlider_332", offsetof(CVPrefs, NetworkSlider_332), 332, PrefsKind::Signed, "Network", 0x2},
    {"NetworkSlider_336", offsetof(CVPrefs, NetworkSlider_336), 336, PrefsKind::Signed, "Network", 0x2},
    {"reserved_340[0]", offsetof(CVPrefs, reserved_340[0]), 340, PrefsKind::Host, "host", 0x0},
    {"reserved_340[1]", offsetof(CVPrefs, reserved_340[1]), 344, PrefsKind::Host, "host", 0x0},
    {"reserved_340[2]", offsetof(CVPrefs, reserved_340[2]), 348, PrefsKind::Host, "host", 0x0},
    {"reserved_340[3]", offsetof(CVPrefs, reserved_340[3]), 352, PrefsKind::Host, "host", 0x0},
    {"InterfaceCheck_356", offsetof(CVPrefs, InterfaceCheck_356), 356, PrefsKind::Bool, "Interface", 0x1},
    {"InterfaceCheck_360", offsetof(CVPrefs, InterfaceCheck_360), 360, PrefsKind::Bool, "Interface", 0x1},
    {"InterfaceCheck_364", offsetof(CVPrefs, InterfaceCheck_364), 364, PrefsKind::Bool, "Interface", 0x1},
    {"InterfaceCheck_368", offsetof(CVPrefs, InterfaceCheck_368), 368, PrefsKind::Bool, "Interface", 0x1},
    {"InterfaceCheck_372", offsetof(CVPrefs, InterfaceCheck_372), 372, PrefsKind::Bool, "Interface", 0x1},
    {"reserved_376[0]", offsetof(CVPrefs, reserved_376[0]), 376, PrefsKind::Host, "host", 0x0},
    {"reserved_376[1]", offsetof(CVPrefs, reserved_376[1]), 380, PrefsKind::Host, "host", 0x0},
    {"reserved_376[2]", offsetof(CVPrefs, reserved_376[2]), 384, PrefsKind::Host, "host", 0x0},
    {"ActionList1Check", offsetof(CVPrefs, ActionList1Check), 388, PrefsKind::Bool, "ActionList1", 0x1},
    {"HtmlCheck_392", offsetof(CVPrefs, HtmlCheck_392), 392, PrefsKind::Bool, "Html", 0x2},
    {"HtmlCheck_396", offsetof(CVPrefs, HtmlCheck_396), 396, PrefsKind::Bool, "Html", 0x2},
    {"HtmlCheck_400", offsetof(CVPrefs, HtmlCheck_400), 400, PrefsKind::Bool, "Html", 0x2},
    {"reserved_404", offsetof(CVPrefs, reserved_404), 404, PrefsKind::Host, "host", 0x0},
    {"GeneralCheck_408", offsetof(CVPrefs, GeneralCheck_408), 408, PrefsKind::Bool, "General", 0x2},
    {"MailRadio_412", offsetof(CVPrefs, MailRadio_412), 412, PrefsKind::Index, "Mail", 0x2},
    {"GeneralCheck_416", offsetof(CVPrefs, GeneralCheck_416), 416, PrefsKind::Bool, "General", 0x2},
    {"reserved_420", offsetof(CVPrefs, reserved_420), 420, PrefsKind::Host, "host", 0x0},
    {"MailSendMethod", offsetof(CVPrefs, MailSendMethod), 424, PrefsKind::Index, "Mail", 0x2},
    {"GeneralCheck_428", offsetof(CVPrefs, GeneralCheck_428), 428, PrefsKind::Bool, "General", 0x2},
    {"reserved_432", offsetof(CVPrefs, reserved_432), 432, PrefsKind::Host, "host", 0x0},
    {"HtmlOptionsCycle_436", offsetof(CVPrefs, HtmlOptionsCycle_436), 436, PrefsKind::Index, "HtmlOptions", 0x2},
    {"NetOptionsCheck_440", offsetof(CVPrefs, NetOptionsCheck_440), 440, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"HtmlOptionsPair_444", offsetof(CVPrefs, HtmlOptionsPair_444), 444, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"HtmlOptionsPair_448", offsetof(CVPrefs, HtmlOptionsPair_448), 448, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"NetworkRadio_452", offsetof(CVPrefs, NetworkRadio_452), 452, PrefsKind::Index, "Network", 0x2},
    {"GeneralCheck_456", offsetof(CVPrefs, GeneralCheck_456), 456, PrefsKind::Bool, "General", 0x2},
    {"reserved_460", offsetof(CVPrefs, reserved_460), 460, PrefsKind::Host, "host", 0x0},
    {"ActionList1Slider", offsetof(CVPrefs, ActionList1Slider), 464, PrefsKind::Number, "ActionList1", 0x1},
    {"HtmlOptionsCheck_468", offsetof(CVPrefs, HtmlOptionsCheck_468), 468, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"HtmlOptionsCycle_472", offsetof(CVPrefs, HtmlOptionsCycle_472), 472, PrefsKind::Index, "HtmlOptions", 0x8},
    {"GeneralCheck_476", offsetof(CVPrefs, GeneralCheck_476), 476, PrefsKind::Bool, "General", 0x2},
    {"reserved_480", offsetof(CVPrefs, reserved_480), 480, PrefsKind::Host, "host", 0x0},
    {"HtmlOptionsCycle_484", offsetof(CVPrefs, HtmlOptionsCycle_484), 484, PrefsKind::Index, "HtmlOptions", 0x8},
    {"HtmlCheck_488", offsetof(CVPrefs, HtmlCheck_488), 488, PrefsKind::Bool, "Html", 0x80},
    {"HtmlCheck_492", offsetof(CVPrefs, HtmlCheck_492), 492, PrefsKind::Bool, "Html", 0x80},
    {"HtmlCheck_496", offsetof(CVPrefs, HtmlCheck_496), 496, PrefsKind::Bool, "Html", 0x80},
    {"SecurityCycle_500", offsetof(CVPrefs, SecurityCycle_500), 500, PrefsKind::Index, "Security", 0x2},
    {"SecurityCycle_504", offsetof(CVPrefs, SecurityCycle_504), 504, PrefsKind::Index, "Security", 0x2},
    {"SecurityCheck_508", offsetof(CVPrefs, SecurityCheck_508), 508, PrefsKind::Bool, "Security", 0x2},
    {"HtmlCheck_512", offsetof(CVPrefs, HtmlCheck_512), 512, PrefsKind::Bool, "Html", 0x80},
    {"CacheSliderKB_516", offsetof(CVPrefs, CacheSliderKB_516), 516, PrefsKind::Number, "Cache", 0x2},
    {"CacheSliderKB_520", offsetof(CVPrefs, CacheSliderKB_520), 520, PrefsKind::Number, "Cache", 0x2},
    {"SecurityCheck_524", offsetof(CVPrefs, SecurityCheck_524), 524, PrefsKind::Bool, "Security", 0x2},
    {"SecurityCheck_528", offsetof(CVPrefs, SecurityCheck_528), 528, PrefsKind::Bool, "Security", 0x2},
    {"reserved_532", offsetof(CVPrefs, reserved_532), 532, PrefsKind::Host, "host", 0x0},
    {"HtmlDurationDays", offsetof(CVPrefs, HtmlDurationDays), 536, PrefsKind::Number, "Html", 0x2},
    {"HtmlExtrasCheck_540", offsetof(CVPrefs, HtmlExtrasCheck_540), 540, PrefsKind::Bool, "HtmlExtras", 0x2},
    {"GeneralCheck_544", offsetof(CVPrefs, GeneralCheck_544), 544, PrefsKind::Bool, "General", 0x2},
    {"GeneralCheck_548", offsetof(CVPrefs, GeneralCheck_548), 548, PrefsKind::Bool, "General", 0x2},
    {"GeneralCheck_552", offsetof(CVPrefs, GeneralCheck_552), 552, PrefsKind::Bool, "General", 0x2},
    {"HtmlOptionsCheck_556", offsetof(CVPrefs, HtmlOptionsCheck_556), 556, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"GeneralOptionsCheck_560", offsetof(CVPrefs, GeneralOptionsCheck_560), 560, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_564", offsetof(CVPrefs, GeneralOptionsCheck_564), 564, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_568", offsetof(CVPrefs, GeneralOptionsCheck_568), 568, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_572", offsetof(CVPrefs, GeneralOptionsCheck_572), 572, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_576", offsetof(CVPrefs, GeneralOptionsCheck_576), 576, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_580", offsetof(CVPrefs, GeneralOptionsCheck_580), 580, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"reserved_584", offsetof(CVPrefs, reserved_584), 584, PrefsKind::Host, "host", 0x0},
    {"GeneralOptionsCheck_588", offsetof(CVPrefs, GeneralOptionsCheck_588), 588, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_592", offsetof(CVPrefs, GeneralOptionsCheck_592), 592, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralOptionsCheck_596", offsetof(CVPrefs, GeneralOptionsCheck_596), 596, PrefsKind::Bool, "GeneralOptions", 0x8},
    {"GeneralCheck_600", offsetof(CVPrefs, GeneralCheck_600), 600, PrefsKind::Bool, "General", 0x2},
    {"NetOptionsCheck_604", offsetof(CVPrefs, NetOptionsCheck_604), 604, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"HtmlOptionsPair_608", offsetof(CVPrefs, HtmlOptionsPair_608), 608, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"HtmlOptionsPair_612", offsetof(CVPrefs, HtmlOptionsPair_612), 612, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"GeneralCheck_616", offsetof(CVPrefs, GeneralCheck_616), 616, PrefsKind::Bool, "General", 0x2},
    {"GeneralCheck_620", offsetof(CVPrefs, GeneralCheck_620), 620, PrefsKind::Bool, "General", 0x2},
    {"reserved_624", offsetof(CVPrefs, reserved_624), 624, PrefsKind::Host, "host", 0x0},
    {"SecurityCheck_628", offsetof(CVPrefs, SecurityCheck_628), 628, PrefsKind::Bool, "Security", 0x2},
    {"SecurityCheck_632", offsetof(CVPrefs, SecurityCheck_632), 632, PrefsKind::Bool, "Security", 0x2},
    {"reserved_636", offsetof(CVPrefs, reserved_636), 636, PrefsKind::Host, "host", 0x0},
    {"HtmlExtrasCheck_640", offsetof(CVPrefs, HtmlExtrasCheck_640), 640, PrefsKind::Bool, "HtmlExtras", 0x2},
    {"UseProxy[0]", offsetof(CVPrefs, UseProxy[0]), 644, PrefsKind::Bool, "Proxy", 0x2},
    {"UseProxy[1]", offsetof(CVPrefs, UseProxy[1]), 648, PrefsKind::Bool, "Proxy", 0x2},
    {"UseProxy[2]", offsetof(CVPrefs, UseProxy[2]), 652, PrefsKind::Bool, "Proxy", 0x2},
    {"UseProxy[3]", offsetof(CVPrefs, UseProxy[3]), 656, PrefsKind::Bool, "Proxy", 0x2},
    {"UseAlternativeProxy", offsetof(CVPrefs, UseAlternativeProxy), 660, PrefsKind::Bool, "Proxy", 0x20},
    {"reserved_664[0]", offsetof(CVPrefs, reserved_664[0]), 664, PrefsKind::Host, "host", 0x0},
    {"reserved_664[1]", offsetof(CVPrefs, reserved_664[1]), 668, PrefsKind::Host, "host", 0x0},
    {"NetworkSlider_672", offsetof(CVPrefs, NetworkSlider_672), 672, PrefsKind::Number, "Network", 0x2},
    {"GeneralNumber_676", offsetof(CVPrefs, GeneralNumber_676), 676, PrefsKind::Number, "General", 0x2},
    {"NetOptionsCheck_680", offsetof(CVPrefs, NetOptionsCheck_680), 680, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"NetOptionsCheck_684", offsetof(CVPrefs, NetOptionsCheck_684), 684, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"NetOptionsCheck_688", offsetof(CVPrefs, NetOptionsCheck_688), 688, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"NetOptionsCheck_692", offsetof(CVPrefs, NetOptionsCheck_692), 692, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"NetOptionsCheck_696", offsetof(CVPrefs, NetOptionsCheck_696), 696, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"NetOptionsCheck_700", offsetof(CVPrefs, NetOptionsCheck_700), 700, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"HtmlOptionsSliderKB_704", offsetof(CVPrefs, HtmlOptionsSliderKB_704), 704, PrefsKind::Number, "HtmlOptions", 0x2},
    {"NetOptionsCheck_708", offsetof(CVPrefs, NetOptionsCheck_708), 708, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"ProxyCheck_712", offsetof(CVPrefs, ProxyCheck_712), 712, PrefsKind::Bool, "Proxy", 0x2},
    {"HtmlOptionsCheck_716", offsetof(CVPrefs, HtmlOptionsCheck_716), 716, PrefsKind::Bool, "HtmlOptions", 0x2},
    {"HtmlExtrasCheck_720", offsetof(CVPrefs, HtmlExtrasCheck_720), 720, PrefsKind::Bool, "HtmlExtras", 0x2},
    {"CipherFilterMask", offsetof(CVPrefs, CipherFilterMask), 724, PrefsKind::Mask, "Ciphers", 0x2000},
    {"InterfaceCheck_728", offsetof(CVPrefs, InterfaceCheck_728), 728, PrefsKind::Bool, "Interface", 0x1},
    {"InterfaceCheck_732", offsetof(CVPrefs, InterfaceCheck_732), 732, PrefsKind::Bool, "Interface", 0x1},
    {"InterfaceCheck_736", offsetof(CVPrefs, InterfaceCheck_736), 736, PrefsKind::Bool, "Interface", 0x2},
    {"InterfaceRadio_740", offsetof(CVPrefs, InterfaceRadio_740), 740, PrefsKind::Index, "Interface", 0x2},
    {"InterfaceRadio_744", offsetof(CVPrefs, InterfaceRadio_744), 744, PrefsKind::Index, "Interface", 0x2},
    {"InterfaceRadio_748", offsetof(CVPrefs, InterfaceRadio_748), 748, PrefsKind::Index, "Interface", 0x2},
    {"HtmlExtrasSeconds_752", offsetof(CVPrefs, HtmlExtrasSeconds_752), 752, PrefsKind::Number, "HtmlExtras", 0x2},
    {"HtmlExtrasCheck_756", offsetof(CVPrefs, HtmlExtrasCheck_756), 756, PrefsKind::Bool, "HtmlExtras", 0x2},
    {"NetOptionsCheck_760", offsetof(CVPrefs, NetOptionsCheck_760), 760, PrefsKind::Bool, "NetworkOptions", 0x2},
    {"HtmlCheck_764", offsetof(CVPrefs, HtmlCheck_764), 764, PrefsKind::Bool, "Html", 0x80},
    {"NetworkInverted_768", offsetof(CVPrefs, NetworkInverted_768), 768, PrefsKind::Bool, "Network", 0x2},
    {"OfferGzip", offsetof(CVPrefs, OfferGzip), 772, PrefsKind::Bool, "Network", 0x2},
    {"OfferDeflate", offsetof(CVPrefs, OfferDeflate), 776, PrefsKind::Bool, "Network", 0x2},
    {"reserved_780", offsetof(CVPrefs, reserved_780), 780, PrefsKind::Host, "host", 0x0},
    {"TemplateCheck_784", offsetof(CVPrefs, TemplateCheck_784), 784, PrefsKind::Bool, "Templates", 0x1},
    {"TemplateCheck_788", offsetof(CVPrefs, TemplateCheck_788), 788, PrefsKind::Bool, "Templates", 0x1},
    {"TemplateCheck_792", offsetof(CVPrefs, TemplateCheck_792), 792, PrefsKind::Bool, "Templates", 0x1},
    {"SecurityCheck_796", offsetof(CVPrefs, SecurityCheck_796), 796, PrefsKind::Bool, "Security", 0x2},
    {"TemplateCheck_800", offsetof(CVPrefs, TemplateCheck_800), 800, PrefsKind::Bool, "Templates", 0x2},
    {"HtmlExtrasCheck_804", offsetof(CVPrefs, HtmlExtrasCheck_804), 804, PrefsKind::Bool, "HtmlExtras", 0x2},
    {"InterfaceCheck_808", offsetof(CVPrefs, InterfaceCheck_808), 808, PrefsKind::Bool, "Interface", 0x1},
    {"FontsCycle_812", offsetof(CVPrefs, FontsCycle_812), 812, PrefsKind::Index, "Fonts", 0xC0},
    {"HtmlExtrasCheck_816", offsetof(CVPrefs, HtmlExtrasCheck_816), 816, PrefsKind::Bool, "HtmlExtras", 0x2},
    {"GestureThreshold", offsetof(CVPrefs, GestureThreshold), 820, PrefsKind::Number, "Gestures", 0x2},
    {"GesturesEnabled", offsetof(CVPrefs, GesturesEnabled), 824, PrefsKind::Bool, "Gestures", 0x2},
    {"SecuritySlider_828", offsetof(CVPrefs, SecuritySlider_828), 828, PrefsKind::Number, "Security", 0x2},
    {"SecuritySlider_832", offsetof(CVPrefs, SecuritySlider_832), 832, PrefsKind::Number, "Security", 0x2},
    {"SecurityCheck_836", offsetof(CVPrefs, SecurityCheck_836), 836, PrefsKind::Bool, "Security", 0x2},
    {"TLSVersion_840", offsetof(CVPrefs, TLSVersion_840), 840, PrefsKind::Number, "Security", 0x2000},
    {"TLSVersion_844", offsetof(CVPrefs, TLSVersion_844), 844, PrefsKind::Number, "Security", 0x2000},
    {"UseCustomCiphers", offsetof(CVPrefs, UseCustomCiphers), 848, PrefsKind::Bool, "Ciphers", 0x2000},
    {"DefaultProfileId", offsetof(CVPrefs, DefaultProfileId), 852, PrefsKind::Number, "Profiles", 0x2},
    {"NetworkCheck_856", offsetof(CVPrefs, NetworkCheck_856), 856, PrefsKind::Bool, "Network", 0x2},
    {"SecurityCheck_860", offsetof(CVPrefs, SecurityCheck_860), 860, PrefsKind::Bool, "Security", 0x2},
    {"InterfaceRadio_864", offsetof(CVPrefs, InterfaceRadio_864), 864, PrefsKind::Index, "Interface", 0x2},
    {"MimeTypeCount", offsetof(CVPrefs, MimeTypeCount), 868, PrefsKind::Count, "MimeTypes", 0x2},
    {"ActionList1Count", offsetof(CVPrefs, ActionList1Count), 872, PrefsKind::Count, "ActionList1", 0x1},
    {"ActionList2Count", offsetof(CVPrefs, ActionList2Count), 876, PrefsKind::Count, "ActionList2", 0x10},
    {"ButtonBarCount", offsetof(CVPrefs, ButtonBarCount), 880, PrefsKind::Count, "ButtonBar", 0x1},
    {"RuleCount", offsetof(CVPrefs, RuleCount), 884, PrefsKind::Count, "Rules", 0xE00},
    {"FontSetCount", offsetof(CVPrefs, FontSetCount), 888, PrefsKind::Count, "Fonts", 0xC0},
    {"MimePluginStateCount", offsetof(CVPrefs, MimePluginStateCount), 892, PrefsKind::Count, "MimeTypes", 0x2},
    {"TemplateCount", offsetof(CVPrefs, TemplateCount), 896, PrefsKind::Count, "Templates", 0x1},
    {"GestureCount", offsetof(CVPrefs, GestureCount), 900, PrefsKind::Count, "Gestures", 0x2},
    {"ProfileCount", offsetof(CVPrefs, ProfileCount), 904, PrefsKind::Count, "Profiles", 0x10},
    {"reserved_908[0]", offsetof(CVPrefs, reserved_908[0]), 908, PrefsKind::Host, "host", 0x0},
    {"reserved_908[1]", offsetof(CVPrefs, reserved_908[1]), 912, PrefsKind::Host, "host", 0x0},
    {"reserved_908[2]", offsetof(CVPrefs, reserved_908[2]), 916, PrefsKind::Host, "host", 0x0},
    {"reserved_908[3]", offsetof(CVPrefs, reserved_908[3]), 920, PrefsKind::Host, "host", 0x0},
    {"reserved_908[4]", offsetof(CVPrefs, reserved_908[4]), 924, PrefsKind::Host, "host", 0x0},
    {"reserved_908[5]", offsetof(CVPrefs, reserved_908[5]), 928, PrefsKind::Host, "host", 0x0},
    {"reserved_908[6]", offsetof(CVPrefs, reserved_908[6]), 932, PrefsKind::Host, "host", 0x0},
    {"reserved_908[7]", offsetof(CVPrefs, reserved_908[7]), 936, PrefsKind::Host, "host", 0x0},
    {"reserved_908[8]", offsetof(CVPrefs, reserved_908[8]), 940, PrefsKind::Host, "host", 0x0},
    {"GeneralText_944", offsetof(CVPrefs, GeneralText_944), 944, PrefsKind::String, "General", 0x2, 8192},
    {"PathsDir_948", offsetof(CVPrefs, PathsDir_948), 948, PrefsKind::String, "Paths", 0x2},
    {"Proxies[0]", offsetof(CVPrefs, Proxies[0]), 952, PrefsKind::String, "Proxy", 0x2},
    {"Proxies[1]", offsetof(CVPrefs, Proxies[1]), 956, PrefsKind::String, "Proxy", 0x2},
    {"Proxies[2]", offsetof(CVPrefs, Proxies[2]), 960, PrefsKind::String, "Proxy", 0x2},
    {"Proxies[3]", offsetof(CVPrefs, Proxies[3]), 964, PrefsKind::String, "Proxy", 0x2},
    {"PathsDir_968", offsetof(CVPrefs, PathsDir_968), 968, PrefsKind::String, "Paths", 0x2},
    {"CacheDir", offsetof(CVPrefs, CacheDir), 972, PrefsKind::String, "Cache", 0x2},
    {"TempDir", offsetof(CVPrefs, TempDir), 976, PrefsKind::String, "Paths", 0x2},
    {"EMailAddress", offsetof(CVPrefs, EMailAddress), 980, PrefsKind::String, "UserDetails", 0x2},
    {"ReplyTo", offsetof(CVPrefs, ReplyTo), 984, PrefsKind::String, "UserDetails", 0x2},
    {"SMTPServer", offsetof(CVPrefs, SMTPServer), 988, PrefsKind::String, "Mail", 0x2},
    {"reserved_992[0]", offsetof(CVPrefs, reserved_992[0]), 992, PrefsKind::Host, "host", 0x0},
    {"reserved_992[1]", offsetof(CVPrefs, reserved_992[1]), 996, PrefsKind::Host, "host", 0x0},
    {"reserved_992[2]", offsetof(CVPrefs, reserved_992[2]), 1000, PrefsKind::Host, "host", 0x0},
    {"reserved_992[3]", offsetof(CVPrefs, reserved_992[3]), 1004, PrefsKind::Host, "host", 0x0},
    {"reserved_992[4]", offsetof(CVPrefs, reserved_992[4]), 1008, PrefsKind::Host, "host", 0x0},
    {"reserved_992[5]", offsetof(CVPrefs, reserved_992[5]), 1012, PrefsKind::Host, "host", 0x0},
    {"reserved_992[6]", offsetof(CVPrefs, reserved_992[6]), 1016, PrefsKind::Host, "host", 0x0},
    {"MailAction_1020", offsetof(CVPrefs, MailAction_1020), 1020, PrefsKind::Action, "Mail", 0x2},
    {"MailAction_1024", offsetof(CVPrefs, MailAction_1024), 1024, PrefsKind::Action, "Mail", 0x2},
    {"GeneralText_1028", offsetof(CVPrefs, GeneralText_1028), 1028, PrefsKind::String, "General", 0x2, 256},
    {"MailerCommand", offsetof(CVPrefs, MailerCommand), 1032, PrefsKind::Action, "Mail", 0x2},
    {"UserFile_1036", offsetof(CVPrefs, UserFile_1036), 1036, PrefsKind::String, "UserDetails", 0x2},
    {"AcceptLanguage", offsetof(CVPrefs, AcceptLanguage), 1040, PrefsKind::String, "Network", 0x2},
    {"PathsText_1044", offsetof(CVPrefs, PathsText_1044), 1044, PrefsKind::String, "Paths", 0x2},
    {"RealName", offsetof(CVPrefs, RealName), 1048, PrefsKind::String, "UserDetails", 0x2},
    {"AlternativeProxy", offsetof(CVPrefs, AlternativeProxy), 1052, PrefsKind::String, "Proxy", 0x2},
    {"FontsDir", offsetof(CVPrefs, FontsDir), 1056, PrefsKind::String, "Fonts", 0x2},
    {"ImageTempDir", offsetof(CVPrefs, ImageTempDir), 1060, PrefsKind::String, "HtmlOptions", 0x2},
    {"HtmlExtrasFile_1064", offsetof(CVPrefs, HtmlExtrasFile_1064), 1064, PrefsKind::String, "HtmlExtras", 0x1000},
    {"FontsText_1068", offsetof(CVPrefs, FontsText_1068), 1068, PrefsKind::String, "Fonts", 0xC0, 30},
    {"SecurityText_1072", offsetof(CVPrefs, SecurityText_1072), 1072, PrefsKind::String, "Security", 0x2},
    {"CustomCiphers", offsetof(CVPrefs, CustomCiphers), 1076, PrefsKind::String, "Ciphers", 0x2000},
    {"MimeTypes", offsetof(CVPrefs, MimeTypes), 1080, PrefsKind::Array, "MimeTypes", 0x2, 0, offsetof(CVPrefs, MimeTypeCount), 0, &kMimeType},
    {"ActionList1", offsetof(CVPrefs, ActionList1), 1084, PrefsKind::Array, "ActionList1", 0x1, 0, offsetof(CVPrefs, ActionList1Count), 0, &kNamedAction},
    {"ActionList2", offsetof(CVPrefs, ActionList2), 1088, PrefsKind::Array, "ActionList2", 0x10, 0, offsetof(CVPrefs, ActionList2Count), 0, &kNamedAction},
    {"Menus[0]", offsetof(CVPrefs, Menus[0]), 1092, PrefsKind::Menu, "Menus", 0x2, 0, 0, 0, &kMenuItem},
    {"Menus[1]", offsetof(CVPrefs, Menus[1]), 1096, PrefsKind::Menu, "Menus", 0x2, 0, 0, 0, &kMenuItem},
    {"Menus[2]", offsetof(CVPrefs, Menus[2]), 1100, PrefsKind::Menu, "Menus", 0x2, 0, 0, 0, &kMenuItem},
    {"Menus[3]", offsetof(CVPrefs, Menus[3]), 1104, PrefsKind::Menu, "Menus", 0x2, 0, 0, 0, &kMenuItem},
    {"Menus[4]", offsetof(CVPrefs, Menus[4]), 1108, PrefsKind::Menu, "Menus", 0x2, 0, 0, 0, &kMenuItem},
    {"ButtonBarItems", offsetof(CVPrefs, ButtonBarItems), 1112, PrefsKind::Array, "ButtonBar", 0x1, 0, offsetof(CVPrefs, ButtonBarCount), 0, &kButtonBarItem},
    {"Rules", offsetof(CVPrefs, Rules), 1116, PrefsKind::Array, "Rules", 0xE00, 0, offsetof(CVPrefs, RuleCount), 0, &kRuleItem},
    {"reserved_1120", offsetof(CVPrefs, reserved_1120), 1120, PrefsKind::Host, "host", 0x0},
    {"FontSets", offsetof(CVPrefs, FontSets), 1124, PrefsKind::Array, "Fonts", 0xC0, 0, offsetof(CVPrefs, FontSetCount), 0, &kFontSet},
    {"MimePluginStates", offsetof(CVPrefs, MimePluginStates), 1128, PrefsKind::Array, "MimeTypes", 0x2, 0, offsetof(CVPrefs, MimePluginStateCount), 0, &kMimePluginState},
    {"Templates", offsetof(CVPrefs, Templates), 1132, PrefsKind::Array, "Templates", 0x1, 0, offsetof(CVPrefs, TemplateCount), 0, &kTemplate},
    {"Gestures", offsetof(CVPrefs, Gestures), 1136, PrefsKind::Array, "Gestures", 0x2, 0, offsetof(CVPrefs, GestureCount), 0, &kGesture},
    {"Profiles", offsetof(CVPrefs, Profiles), 1140, PrefsKind::Array, "Profiles", 0x10, 0, offsetof(CVPrefs, ProfileCount), 0, &kProfile},
};
// The root from which printing, copying, checking and loading start. A pointer member without a
// row here would still point into the old pool after HostDupPrefs and dangle once that is freed.
// The Count rows stand before the Array rows, an order the file format relies on.
const PrefsRecordTable kPrefs = TABLE(CVPrefs, 1144, kPrefsRows);

#undef ITEM
#undef FONT
#undef TABLE

}  // namespace

const PrefsRecordTable &PrefsTable() { return kPrefs; }

// Width of a field in this build, not in the target layout. Kinds not listed share the four bytes
// of a ULONG, so a new kind of another width needs its own case.
size_t PrefsFieldSize(const PrefsField &field)
{
    switch (field.kind) {
    case PrefsKind::Pool:
    case PrefsKind::String:
    case PrefsKind::Action:
    case PrefsKind::Array:
    case PrefsKind::Menu:
    case PrefsKind::Compiled:
        return sizeof(void *);
    case PrefsKind::Word:
    case PrefsKind::SWord:
        return sizeof(UWORD);
    case PrefsKind::Pen:
        return PREFS_PEN_SPEC_SIZE;
    default:
        return sizeof(ULONG);
    }
}

namespace {

// Fields are read and written through memcpy: menu and gesture items are
// packed, so their pointers need not be aligned.
template <typename T>
T Get(const void *base, size_t offset)
{
    // The offset must be the one from offsetof, and T must have the width of the field; nothing
    // here checks either.
    T value;
    std::memcpy(&value, static_cast<const UBYTE *>(base) + offset, sizeof value);
    return value;
}

// T decides how many bytes are written. Storing a UWORD field as a ULONG would overwrite the two
// bytes behind it, so callers name the type where the argument does not settle it.
template <typename T>
void Put(void *base, size_t offset, T value)
{
    std::memcpy(static_cast<UBYTE *>(base) + offset, &value, sizeof value);
}

UBYTE *Ptr(const void *base, size_t offset) { return Get<UBYTE *>(base, offset); }

// Pool is left out because it is neither copied nor followed. Where pointers are four bytes wide,
// plain numbers pass this test too; callers are not misled, as they use the value only under the
// pointer kinds.
bool IsPointer(const PrefsField &f) { return PrefsFieldSize(f) == sizeof(void *) && f.kind != PrefsKind::Pool; }

// Usable bytes of a pooled block, from the size word in front of it.
ULONG BlockBytes(const void *block)
{
    // The block must be the start of one handed out by the pooled allocator, since the word before
    // it is read blindly. Check therefore does not come here for pointers it has yet to prove, but
    // asks PoolBytesFrom.
    ULONG total;
    std::memcpy(&total, static_cast<const UBYTE *>(block) - sizeof(ULONG), sizeof total);
    // The stored size includes the header. A size smaller than that gives 0 instead of wrapping to
    // a huge number.
    return total >= CV_POOLED_HEADER ? total - CV_POOLED_HEADER : 0;
}

// Counts the items of a menu by settling what each one announces. With child counts 2, 0, 1, 0 the
// number still owed goes 1, 2, 1, 1, 0 and the length is 4. Returns 0 when the counts do not fit
// within limit items or one is negative.
ULONG MenuLengthWithin(const MenuItemRecord *menu, ULONG limit)
{
    ULONG next = 0;               // the next item to visit
    // Wider than the counts, so that adding a child count close to the top of a LONG cannot wrap
    // and look small.
    unsigned long long owed = 1;  // items still to come: item 0 to begin with
    while (owed > 0) {
        // Tested before the item is read, so nothing at or beyond limit is touched.
        if (next >= limit)
            return 0;
        LONG children = menu[next].ChildCount;
        if (children < 0)
            return 0;
        owed += static_cast<ULONG>(children);
        --owed;
        ++next;
        // Gives up as soon as the promised items cannot fit. With a limit of 3 and a first count
        // of 5, one item is visited and five are owed, and 6 is over the limit.
        if (next + owed > limit)
            return 0;
    }
    return next;
}

// The size of a parsed pattern is stored nowhere; it follows from the text, 9 bytes for a text of
// 3. Text and parsed bytes must therefore be replaced together.
size_t CompiledSize(const void *text) { return 2 * std::strlen(static_cast<const char *>(text)) + 3; }

// The parsed pattern of a rule text is only there while its flag says so.
const UBYTE *CompiledBytes(const void *base, const PrefsField &f, size_t *size)
{
    // Gives the bytes and their size only if pointer, text and flag are all there. Otherwise it
    // returns null and leaves size alone, so callers set it to 0 first. The text must be known to
    // end in a NUL, as its length is measured.
    const UBYTE *bytes = Ptr(base, f.offset);
    const UBYTE *text = Ptr(base, f.count);
    if (!bytes || !text || Get<ULONG>(base, f.flag) != 1)
        return nullptr;
    *size = CompiledSize(text);
    return bytes;
}

ULONG ItemCount(const void *base, const PrefsField &f)
{
    // A missing list has no items whatever its count field says, which keeps callers from stepping
    // through a null pointer.
    if (!Ptr(base, f.offset))
        return 0;
    if (f.kind == PrefsKind::Menu)
        return HostMenuLength(reinterpret_cast<const MenuItemRecord *>(Ptr(base, f.offset)));
    // Taken from the record without comparing it with the block's size. Check and Reconcile are
    // the ones that make that comparison.
    return Get<ULONG>(base, f.count);
}

// Turns bytes into one quoted line of plain ASCII. Quote and backslash get a backslash, and
// anything outside 0x20 to 0x7E becomes a hex escape, so a line feed is written as \x0A and cannot
// break the one-field-a-line format.
std::string Quote(const UBYTE *bytes, size_t n)
{
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        UBYTE b = bytes[i];
        if (b == '\\' || b == '"') {
            s += '\\';
            s += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            s += static_cast<char>(b);
        } else {
            // Backslash, x, two digits and the closing NUL make exactly five.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            s += hex;
        }
    }
    return s + "\"";
}

// The inverse of Quote, and strict: any other escape or a bare quote inside makes it fail. After a
// failure out may hold the part read so far and must not be used.
bool Unquote(const std::string &text, std::string *out)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    out->clear();
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            return false;
        if (c != '\\') {
            *out += c;
            continue;
        }
        // The character after a backslash has to lie before the closing quote. In the three
        // characters "\" the second quote is the end of the text and not an escaped one, so this
        // is refused.
        if (i + 2 >= text.size())
            return false;
        char e = text[++i];
        if (e == '\\' || e == '"') {
            *out += e;
        } else if (e == 'x' && i + 3 < text.size() && std::isxdigit(static_cast<UBYTE>(text[i + 1])) &&
                   std::isxdigit(static_cast<UBYTE>(text[i + 2]))) {
            *out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            // Steps onto the second hex digit; the loop's own increment then passes it.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// The format has to take one unsigned long long. The longest decimal has 20 digits, so 32
// characters are enough for the formats used here.
std::string Number(unsigned long long v, const char *format = "%llu")
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// One text serves three uses: it is saved to the file, read back by Store, and compared by
// HostPrefsDiff. A change of form here needs the same change in Store. No value gives an empty
// text, which leaves "" free to mean absent in a difference.
std::string ValueText(const void *base, const PrefsField &f)
{
    switch (f.kind) {
    case PrefsKind::Pool:
        // A fixed word instead of the address, so that listings of two records do not differ
        // merely because each has its own pool.
        return "(pool)";
    case PrefsKind::Signed:
        return std::to_string(Get<LONG>(base, f.offset));
    case PrefsKind::Mask:
        return Number(Get<ULONG>(base, f.offset), "0x%08llX");
    case PrefsKind::Word:
        return std::to_string(Get<UWORD>(base, f.offset));
    case PrefsKind::SWord:
        return std::to_string(Get<WORD>(base, f.offset));
    case PrefsKind::Pen: {
        const UBYTE *pen = static_cast<const UBYTE *>(base) + f.offset;
        // Only the zero padding at the end is dropped. A NUL in the middle is kept and written as
        // an escape, so the value survives saving and loading.
        size_t n = PREFS_PEN_SPEC_SIZE;
        while (n > 0 && pen[n - 1] == 0)
            --n;
        return Quote(pen, n);
    }
    case PrefsKind::String:
    case PrefsKind::Action: {
        const UBYTE *text = Ptr(base, f.offset);
        // A null pointer is a bare dash and an empty text is two quotes, so the two stay distinct
        // in the file and in comparisons. A text consisting of a dash is quoted.
        return text ? Quote(text, std::strlen(reinterpret_cast<const char *>(text))) : "-";
    }
    case PrefsKind::Array:
    case PrefsKind::Menu:
        if (!Ptr(base, f.offset))
            return "-";
        // An existing array of no items prints as [0], but a menu of length 0 can only be one
        // whose child counts do not fit. Store does not accept the word for that, so it cannot be
        // loaded as a length.
        return ItemCount(base, f) || f.kind == PrefsKind::Array ? "[" + std::to_string(ItemCount(base, f)) + "]"
                                                                 : "[malformed]";
    case PrefsKind::Compiled: {
        size_t size = 0;
        const UBYTE *bytes = CompiledBytes(base, f, &size);
        if (!bytes)
            return "-";
        // Two hex digits a byte after the mark: a text of 2 characters has 7 parsed bytes and so
        // 14 digits.
        std::string s = "x:";
        for (size_t i = 0; i < size; ++i)
            s += Number(bytes[i], "%02llX");
        return s;
    }
    default:
        return Number(Get<ULONG>(base, f.offset));
    }
}

void Walk(const void *base, const PrefsRecordTable &table, const std::string &prefix, const PrefsField *top, bool all,
          std::vector<PrefsValue> &out)
{
    // Goes through the rows in table order and into each list right after its own row. Paths grow
    // on the way down, as in Rules[0].Patterns[1].Text, and Locate reads them back by the same
    // tables.
    for (size_t r = 0; r < table.fieldCount; ++r) {
        const PrefsField &f = table.fields[r];
        // Rows of list items carry no page or change bits, so every value also names the top-level
        // row it hangs under.
        const PrefsField *owner = top ? top : &f;
        std::string path = prefix + f.name;
        bool list = f.kind == PrefsKind::Array || f.kind == PrefsKind::Menu;
        // The short listing leaves out exactly the kinds Store refuses, so saved text can be
        // loaded again. An array needs no line because its count has one. A menu has no count
        // field, so its line stays and tells the reader how many items to make.
        bool listed = all || (f.kind != PrefsKind::Pool && f.kind != PrefsKind::Keep && f.kind != PrefsKind::Array);
        if (listed)
            out.push_back({path, f.target, &f, owner, ValueText(base, f)});
        if (!list)
            continue;
        const UBYTE *items = Ptr(base, f.offset);
        ULONG n = ItemCount(base, f);
        // The step is the item size of this build. A null list has n = 0, so no address is formed
        // from it.
        for (ULONG i = 0; i < n; ++i)
            Walk(items + i * f.items->size, *f.items, path + "[" + std::to_string(i) + "].", owner, all, out);
    }
}

// Expects a record already copied byte for byte, whose pointers still lead into the source. Each
// is replaced by a copy made in pool. After false, some may still be the source's, so the record
// has to be thrown away with its pool, as HostDupPrefs does.
bool CopyPointers(void *base, const PrefsRecordTable &table, APTR pool)
{
    for (size_t r = 0; r < table.fieldCount; ++r) {
        const PrefsField &f = table.fields[r];
        UBYTE *p = IsPointer(f) ? Ptr(base, f.offset) : nullptr;
        switch (f.kind) {
        case PrefsKind::String:
        case PrefsKind::Action:
            if (p) {
                STRPTR copy = CV_StrDupPooled(pool, reinterpret_cast<CONST_STRPTR>(p));
                // Stored even when null, so that on failure this field no longer points into the
                // source.
                Put(base, f.offset, copy);
                if (!copy)
                    return false;
            }
            break;
        case PrefsKind::Compiled: {
            size_t size = 0;
            // Text comes earlier in the table and is already the new copy here. It has the same
            // length, so the size computed from it still fits the old parsed bytes.
            const UBYTE *bytes = CompiledBytes(base, f, &size);
            APTR copy = bytes ? CV_DupVecPooled(pool, bytes, static_cast<ULONG>(size)) : nullptr;
            // Parsed bytes whose flag is not set are not carried over; the copy gets null instead
            // of a pointer shared with the source.
            Put(base, f.offset, copy);
            if (bytes && !copy)
                return false;
            break;
        }
        case PrefsKind::Array:
        case PrefsKind::Menu: {
            ULONG n = ItemCount(base, f);
            // Either half missing makes the list empty, and both are then cleared, so that a later
            // reader cannot find a count without items.
            if (f.kind == PrefsKind::Array && (!p || n == 0)) {
                Put<APTR>(base, f.offset, nullptr);
                Put<ULONG>(base, f.count, 0);
                break;
            }
            if (!p)
                break;
            // An empty array has already left, so n = 0 here is a menu whose counts do not fit.
            // Dividing the limit instead of multiplying n keeps a huge count from wrapping into a
            // small allocation.
            if (n == 0 || n > EXEC_MAX_ALLOCATION / f.items->size)
                return false;
            // The block is duplicated whole first; the loop then mends the pointers inside the
            // copy, and the source is only read.
            auto *copy = static_cast<UBYTE *>(CV_DupVecPooled(pool, p, static_cast<ULONG>(n * f.items->size)));
            Put<APTR>(base, f.offset, copy);
            if (!copy)
                return false;
            // The depth is set by the tables, not by the data: rules hold patterns, and a menu's
            // children lie in its own flat array.
            for (ULONG i = 0; i < n; ++i)
                if (!CopyPointers(copy + i * f.items->size, *f.items, pool))
                    return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// "" when every pointer of the record lies whole in the pool.
std::string Check(const void *base, const PrefsRecordTable &table, APTR pool, const std::string &prefix)
{
    // Stops at the first field that fails and returns its path, such as Rules[2].Patterns. Nothing
    // is repaired, and a pointer is followed only after the pool has vouched for enough bytes
    // behind it.
    for (size_t r = 0; r < table.fieldCount; ++r) {
        const PrefsField &f = table.fields[r];
        const UBYTE *p = IsPointer(f) ? Ptr(base, f.offset) : nullptr;
        std::string path = prefix + f.name;
        switch (f.kind) {
        case PrefsKind::Pen:
            // Pens sit inside the record, so there is no pointer to prove, only that the text ends
            // within its field.
            if (!std::memchr(static_cast<const UBYTE *>(base) + f.offset, 0, PREFS_PEN_SPEC_SIZE))
                return path;
            break;
        case PrefsKind::String:
        case PrefsKind::Action: {
            if (!p)
                break;
            size_t room = PoolBytesFrom(pool, p);
            // Room for the longest allowed text and its NUL. With a limit of 30 the NUL must be
            // among the first 31 bytes, so a text of 31 characters fails.
            if (f.limit && room > f.limit + 1)
                room = f.limit + 1;
            // Searches only the bytes known to be in the pool. Measuring with strlen first could
            // run past them on a text with no end.
            if (!room || !std::memchr(p, 0, room))
                return path;
            break;
        }
        case PrefsKind::Compiled: {
            size_t size = 0;
            // Measures Text, which is safe to do only because the Text row was checked earlier in
            // the same pass; the order of kRulePatternRows matters here.
            const UBYTE *bytes = CompiledBytes(base, f, &size);
            if (bytes && PoolBytesFrom(pool, bytes) < size)
                return path;
            break;
        }
        case PrefsKind::Array:
        case PrefsKind::Menu: {
            size_t room = p ? PoolBytesFrom(pool, p) : 0;
            ULONG n;
            if (f.kind == PrefsKind::Menu) {
                if (!p)
                    break;
                // Bounded by what the pool confirms and not by the block's size word, which
                // HostMenuLength would trust.
                n = MenuLengthWithin(reinterpret_cast<const MenuItemRecord *>(p),
                                     static_cast<ULONG>(room / sizeof(MenuItemRecord)));
                if (n == 0)
                    return path;
            } else {
                n = Get<ULONG>(base, f.count);
                // With a count of zero the pointer is not looked at, since readers would not use
                // it either.
                if (n == 0)
                    break;
                // A null pointer with a positive count ends here as well, because its room is 0.
                // The division avoids an overflow in n times the size.
                if (n > room / f.items->size)
                    return path;
            }
            // The array as a whole has been proved by now, so reading the items themselves stays
            // inside the pool.
            for (ULONG i = 0; i < n; ++i) {
                std::string bad =
                    Check(p + i * f.items->size, *f.items, pool, path + "[" + std::to_string(i) + "].");
                if (!bad.empty())
                    return bad;
            }
            break;
        }
        default:
            break;
        }
    }
    return "";
}

}  // namespace

// Gives 0 both for null and for a menu whose counts do not fit its block. The pointer must be the
// start of a pooled block, because the limit comes from the size word in front of it.
ULONG HostMenuLength(const MenuItemRecord *menu)
{
    return menu ? MenuLengthWithin(menu, BlockBytes(menu) / sizeof(MenuItemRecord)) : 0;
}

// A null record gives an empty list. The field and top pointers in the values lead to the constant
// tables, so they outlive the record, and the texts are copies.
std::vector<PrefsValue> HostPrefsValues(const CVPrefs *prefs, bool all)
{
    std::vector<PrefsValue> out;
    if (prefs)
        Walk(prefs, kPrefs, "", nullptr, all, out);
    return out;
}

// Compares by path and printed value, not by bytes, so records with different pools and addresses
// but equal contents show no difference. The result follows the order of a, then what only b has.
std::vector<PrefsDifference> HostPrefsDiff(const CVPrefs *a, const CVPrefs *b)
{
    std::vector<PrefsValue> va = HostPrefsValues(a), vb = HostPrefsValues(b);
    // Points into vb, which must not be changed while this map is in use.
    std::map<std::string, const PrefsValue *> inB;
    for (const PrefsValue &v : vb)
        inB.emplace(v.path, &v);
    std::vector<PrefsDifference> out;
    for (const PrefsValue &v : va) {
        auto it = inB.find(v.path);
        if (it == inB.end())
            out.push_back({v.path, v.target, v.field, v.top, v.value, ""});
        else if (it->second->value != v.value)
            out.push_back({v.path, v.target, v.field, v.top, v.value, it->second->value});
        // What was paired is taken out, so the map ends up with the paths found in b alone. If b
        // has a third rule, for instance, those are the values under Rules[2].
        if (it != inB.end())
            inB.erase(it);
    }
    // Runs through vb again instead of the map, which would give alphabetical order and not that
    // of the record.
    for (const PrefsValue &v : vb)
        if (inB.count(v.path))
            out.push_back({v.path, v.target, v.field, v.top, "", v.value});
    return out;
}

bool HostPrefsCopyPointers(void *record, const PrefsRecordTable &table, APTR pool)
{
    return CopyPointers(record, table, pool);
}

std::string HostPrefsCheck(const CVPrefs *prefs)
{
    if (!prefs || !prefs->Pool)
        return "Pool";
    // The record has to lie whole in its own pool before its fields are walked; otherwise reading
    // the later ones could already leave it.
    if (PoolBytesFrom(prefs->Pool, prefs) < sizeof(CVPrefs))
        return "(record)";
    return Check(prefs, kPrefs, prefs->Pool, "");
}

std::string HostPrefsFileText(const CVPrefs *prefs)
{
    std::string text = "# Corvane preferences: one field a line, as name = value\n";
    // Table order puts a count before the items of its list and a menu's length before its
    // entries. HostPrefsReadText makes each list from that earlier line, so the lines must not be
    // sorted. A null record leaves just the heading.
    for (const PrefsValue &v : HostPrefsValues(prefs))
        text += v.path + " = " + v.value + "\n";
    return text;
}

namespace {

// The offset in field counts from base, which is the whole record for a top-level field and the
// single list item for a nested one.
struct Place {
    void *base;
    const PrefsField *field;
};

// Finds the row a path names, making a list's items when the path is the
// first to reach into them. Fails with why set, or with why empty when
// memory ran out.
bool Locate(CVPrefs *prefs, const std::string &path, Place *place, std::string *why)
{
    void *base = prefs;
    const PrefsRecordTable *table = &kPrefs;
    size_t at = 0;
    // Each turn resolves one name in one table. Rules[0].Patterns[1].Text takes three: the
    // record's table, then the rule's, then the pattern's.
    for (;;) {
        const PrefsField *found = nullptr;
        size_t length = 0;
        for (size_t r = 0; r < table->fieldCount; ++r) {
            const PrefsField &f = table->fields[r];
            size_t n = std::strlen(f.name);
            // The name must end where the path ends or at a dot or bracket, so a field whose name
            // merely begins another's does not match.
            if (path.compare(at, n, f.name) == 0 && (at + n == path.size() || path[at + n] == '.' || path[at + n] == '[')) {
                // The longest match wins. Names may contain brackets themselves: in
                // Menus[0][2].Label the field is Menus[0], and [2] is the item within it.
                if (n > length) {
                    found = &f;
                    length = n;
                }
            }
        }
        if (!found) {
            *why = "no field " + path.substr(at);
            return false;
        }
        at += length;
        // The path may end on a list as well as on a plain field. A menu's length line does so,
        // and Store decides whether the kind can take a value.
        if (at == path.size()) {
            *place = {base, found};
            return true;
        }
        if ((found->kind != PrefsKind::Array && found->kind != PrefsKind::Menu) || path[at] != '[') {
            *why = "no field " + path;
            return false;
        }
        size_t close = path.find(']', at);
        // Needs at least one digit, the closing bracket and a dot after it; an item without a
        // field name behind it is no place to store anything.
        if (close == std::string::npos || close == at + 1 || close + 1 >= path.size() || path[close + 1] != '.') {
            *why = "no field " + path;
            return false;
        }
        std::string digits = path.substr(at + 1, close - at - 1);
        // Nine digits reach 999999999, which fits a ULONG, so the conversion below cannot
        // overflow.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
            *why = "no field " + path;
            return false;
        }
        ULONG index = static_cast<ULONG>(std::strtoul(digits.c_str(), nullptr, 10));
        UBYTE *items = Ptr(base, found->offset);
        const size_t size = found->items->size;
        ULONG limit;
        if (found->kind == PrefsKind::Menu) {
            // A menu's block was made by Store from its [n] line, and its size is the only record
            // of n. The child counts cannot be used yet, as they are still being read. Without
            // such a line there are no items and the index fails.
            limit = items ? static_cast<ULONG>(BlockBytes(items) / size) : 0;
        } else {
            // The count line has been stored by now if it came first. If it did not, the limit is
            // whatever the record held before, often 0, and the item is reported as beyond its
            // list.
            limit = Get<ULONG>(base, found->count);
            // A list the record already holds (the defaults' font sets) is
            // replaced by one of the size the file's count gives.
            if (limit > 0 && (!items || BlockBytes(items) / size != limit)) {
                // A file that names three font sets where the record holds two gets here for a new
                // block of three. The bound is checked before the multiplication, so the size
                // cannot wrap.
                if (limit > EXEC_MAX_ALLOCATION / size) {
                    *why = "the count before it is too large";
                    return false;
                }
                items = static_cast<UBYTE *>(CV_AllocVecPooled(prefs->Pool, static_cast<ULONG>(limit * size)));
                if (!items) {
                    // An empty reason is the signal for lack of memory; HostPrefsReadText then
                    // stops instead of reporting a bad line.
                    why->clear();
                    return false;
                }
                // Fields the file does not mention are then null or zero, and a nested list starts
                // out empty instead of with stray pointers.
                std::memset(items, 0, limit * size);
                Put(base, found->offset, items);
            }
            if (items)
                limit = std::min<ULONG>(limit, static_cast<ULONG>(BlockBytes(items) / size));
        }
        // Compared with what the block really holds, before an address is formed from the index.
        if (index >= limit) {
            *why = "item " + digits + " is beyond its list";
            return false;
        }
        // The next turn works inside this item with the table of its type, starting after the
        // bracket and the dot.
        base = items + index * size;
        table = found->items;
        at = close + 2;
    }
}

// Base 0 lets the file use decimal or 0x hex, the form in which masks are written; a leading zero
// means octal, so 010 is 8. The range is inclusive at both ends.
bool ParseNumber(const std::string &text, bool isSigned, long long low, long long high, long long *out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success.
    errno = 0;
    long long v = isSigned ? std::strtoll(text.c_str(), &end, 0) : static_cast<long long>(std::strtoull(text.c_str(), &end, 0));
    // A left-over character such as the x in 12x makes the text invalid. The minus needs its own
    // test, because strtoull accepts -1 and wraps it to a large value.
    if (errno || *end || (!isSigned && text[0] == '-') || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// Stores one value; why says what was wrong (empty: out of memory).
bool Store(CVPrefs *prefs, const Place &place, const std::string &value, std::string *why)
{
    const PrefsField &f = *place.field;
    void *base = place.base;
    long long n = 0;
    // Parses into n and sets the reason on failure, so each number case below gives just its range
    // and then stores in the width of its field.
    auto number = [&](bool isSigned, long long low, long long high) {
        if (!ParseNumber(value, isSigned, low, high, &n)) {
            *why = "not a number in range: " + value;
            return false;
        }
        return true;
    };
    // For kinds whose text has several forms, this must accept what ValueText prints. Each case
    // checks the whole value before writing, so a refused line leaves the field as it was.
    switch (f.kind) {
    case PrefsKind::Pool:
    case PrefsKind::Keep:
    case PrefsKind::Array:
        *why = std::string(f.name) + " is not saved";
        return false;
    case PrefsKind::Signed:
        if (!number(true, INT32_MIN, INT32_MAX))
            return false;
        Put<LONG>(base, f.offset, static_cast<LONG>(n));
        return true;
    case PrefsKind::Word:
        if (!number(false, 0, 0xFFFF))
            return false;
        Put<UWORD>(base, f.offset, static_cast<UWORD>(n));
        return true;
    case PrefsKind::SWord:
        if (!number(true, -0x8000, 0x7FFF))
            return false;
        Put<WORD>(base, f.offset, static_cast<WORD>(n));
        return true;
    // These kinds share one form, an unsigned 32-bit number. No narrower range is applied for any
    // of them here; a count larger than its list is dealt with afterwards by Reconcile.
    case PrefsKind::Count:
    case PrefsKind::Host:
    case PrefsKind::Bool:
    case PrefsKind::Index:
    case PrefsKind::Number:
    case PrefsKind::Mask:
        if (!number(false, 0, 0xFFFFFFFFll))
            return false;
        Put<ULONG>(base, f.offset, static_cast<ULONG>(n));
        return true;
    case PrefsKind::Pen: {
        std::string text;
        // A length equal to the field size is refused too, because the NUL that Check looks for
        // would have no room.
        if (!Unquote(value, &text) || text.size() >= PREFS_PEN_SPEC_SIZE) {
            *why = "not a pen specification: " + value;
            return false;
        }
        UBYTE *pen = static_cast<UBYTE *>(base) + f.offset;
        // Clearing the whole field first removes the rest of a longer former pen and supplies the
        // NUL after the new one.
        std::memset(pen, 0, PREFS_PEN_SPEC_SIZE);
        std::memcpy(pen, text.data(), text.size());
        return true;
    }
    case PrefsKind::String:
    case PrefsKind::Action: {
        if (value == "-") {
            Put<APTR>(base, f.offset, nullptr);
            return true;
        }
        std::string text;
        // An escape can put a NUL into the text, and the pooled string would silently end there,
        // so it is refused. The limit counts characters without the NUL, the same measure Check
        // uses.
        if (!Unquote(value, &text) || text.find('\0') != std::string::npos || (f.limit && text.size() > f.limit)) {
            *why = "not a text for " + std::string(f.name) + ": " + value;
            return false;
        }
        // The copy is made in the record's pool, so it is freed with the record and passes Check,
        // which accepts only pointers into that pool.
        STRPTR copy = CV_StrDupPooled(prefs->Pool, text.c_str());
        if (!copy) {
            why->clear();
            return false;
        }
        Put(base, f.offset, copy);
        return true;
    }
    case PrefsKind::Menu: {
        if (value == "-") {
            Put<APTR>(base, f.offset, nullptr);
            return true;
        }
        // At least three characters for brackets and a digit. The range starts at 1 because a menu
        // always has its item 0, and ends at 4096, which keeps the size computed below small.
        if (value.size() < 3 || value.front() != '[' || value.back() != ']' ||
            !ParseNumber(value.substr(1, value.size() - 2), false, 1, 4096, &n)) {
            *why = "not a menu length: " + value;
            return false;
        }
        size_t bytes = static_cast<size_t>(n) * sizeof(MenuItemRecord);
        APTR items = CV_AllocVecPooled(prefs->Pool, static_cast<ULONG>(bytes));
        if (!items) {
            why->clear();
            return false;
        }
        // All child counts start at 0, so HostMenuLength gives 1 until the item lines have filled
        // them in. For that reason menus are judged only after the whole text has been read.
        std::memset(items, 0, bytes);
        Put(base, f.offset, items);
        return true;
    }
    case PrefsKind::Compiled: {
        if (value == "-") {
            Put<APTR>(base, f.offset, nullptr);
            return true;
        }
        // For this kind the count offset leads to the pattern's text. Its line must have come
        // earlier, since the expected number of digits is derived from it: 2 + 2 * 7 = 16
        // characters for a text of two.
        const UBYTE *text = Ptr(base, f.count);
        if (!text || value.compare(0, 2, "x:") != 0 || value.size() != 2 + 2 * CompiledSize(text) ||
            value.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
            *why = "not a parsed pattern of its text: " + value;
            return false;
        }
        size_t size = CompiledSize(text);
        auto *bytes = static_cast<UBYTE *>(CV_AllocVecPooled(prefs->Pool, static_cast<ULONG>(size)));
        if (!bytes) {
            why->clear();
            return false;
        }
        // The digits were all checked above, so each pair converts to one byte without a further
        // test.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<UBYTE>(std::strtoul(value.substr(2 + 2 * i, 2).c_str(), nullptr, 16));
        Put(base, f.offset, bytes);
        return true;
    }
    }
    // Reached only by a kind without a case above. As why is then still empty, the caller would
    // take it for lack of memory, so a new kind has to get its case.
    return false;
}

// A count the file gave without the items to go with it would send readers
// past the end of a missing array: such a list is taken as empty.
void Reconcile(void *base, const PrefsRecordTable &table, const std::string &prefix,
               const std::map<std::string, size_t> &countLines,
               const std::function<void(size_t, const std::string &)> &report)
{
    // Runs once the whole text has been read, because a count line comes before its items and
    // cannot be judged earlier.
    for (size_t r = 0; r < table.fieldCount; ++r) {
        const PrefsField &f = table.fields[r];
        if (f.kind != PrefsKind::Array)
            continue;
        UBYTE *items = Ptr(base, f.offset);
        ULONG count = Get<ULONG>(base, f.count);
        // Measured from the real block. A count of 5 for font sets with no item lines leaves the
        // record's former block of two, so the room is 2 and the count becomes 2.
        ULONG room = items ? static_cast<ULONG>(BlockBytes(items) / f.items->size) : 0;
        if (count > room) {
            std::string countPath;
            // The array row knows its count only by offset, so the name is found by looking for
            // the row at that offset.
            for (size_t c = 0; c < table.fieldCount; ++c)
                if (table.fields[c].offset == f.count)
                    countPath = prefix + table.fields[c].name;
            auto line = countLines.find(countPath);
            report(line == countLines.end() ? 0 : line->second,
                   countPath + " gives " + std::to_string(count) + " items but " + std::to_string(room) +
                       " follow; taken as " + std::to_string(room));
            Put<ULONG>(base, f.count, room);
            count = room;
        }
        // Goes into the items only after the count has been corrected, so it stays within the
        // block. Lists inside items, such as the patterns of a rule, are put right the same way.
        for (ULONG i = 0; i < count; ++i)
            Reconcile(items + i * f.items->size, *f.items, prefix + f.name + "[" + std::to_string(i) + "].",
                      countLines, report);
    }
}

// Also drops a carriage return, so text with CR LF line ends reads the same.
std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Applies the text on top of what the record holds: fields it does not name keep their value, and
// a later line for a field overrides an earlier one. A bad line is reported and skipped. False
// means that memory ran out, with the lines before that point already stored.
bool HostPrefsReadText(CVPrefs *prefs, const std::string &text, std::vector<std::string> *problems)
{
    auto report = [&](size_t line, const std::string &why) {
        if (problems)
            problems->push_back("line " + std::to_string(line) + ": " + why);
    };
    size_t lineNumber = 0;
    // The line that made each menu, kept for the message at the end; 0 for a menu the text did not
    // make.
    size_t menuLine[PREFS_MENUS] = {};
    std::map<std::string, size_t> countLines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed.
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and remarks are skipped, so that reported numbers match the
        // file.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        // The first sign divides the line; since field names contain none, a value may hold more
        // of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            report(lineNumber, "no \"=\"");
            continue;
        }
        std::string path = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        Place place{};
        std::string why;
        // The order matters: Locate makes a list's block if needed and fills in place, which Store
        // then writes to.
        if (!Locate(prefs, path, &place, &why) || !Store(prefs, place, value, &why)) {
            if (why.empty())
                return false;
            report(lineNumber, why);
        } else if (place.field->kind == PrefsKind::Menu) {
            // Menus occur only in the main table, so the offset counts from the start of the
            // record. The distance from the first one in pointers is the index: two pointers on is
            // Menus[2].
            menuLine[(place.field->offset - offsetof(CVPrefs, Menus)) / sizeof(APTR)] = lineNumber;
        } else if (place.field->kind == PrefsKind::Count) {
            // The full path is the key, for example Rules[0].PatternCount, and Reconcile builds
            // the same path from its prefix.
            countLines[path] = lineNumber;
        }
    }
    Reconcile(prefs, kPrefs, "", countLines, report);
    // A menu whose counts were edited past its items would be refused
    // whole by every copy: leave it out instead.
    for (int i = 0; i < PREFS_MENUS; ++i)
        if (prefs->Menus[i] && HostMenuLength(prefs->Menus[i]) == 0) {
            // The block itself stays in the pool and is freed with the record; only the pointer is
            // dropped.
            prefs->Menus[i] = nullptr;
            report(menuLine[i], "Menus[" + std::to_string(i) + "]: its child counts run past its items; left out");
        }
    // True even if lines were refused; the caller learns about those from problems alone.
    return true;
}
