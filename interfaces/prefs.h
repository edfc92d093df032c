// The browser's preferences record and the entry records of its lists.
//
// The layout is shared with the host binary, so every offset below is fixed
// where pointers are 32 bits (the target lane) and checked there at compile
// time. On a 64-bit host the same fields come in the same order, but every
// pointer is 8 bytes wide, so offsets after the first pointer move and the
// records grow; nothing on such a host exchanges these records in binary
// form, so only the field order matters there.
//
// Conventions of the record:
// - Word +0 is the exec memory pool that holds the record itself and every
//   string and list array hanging from it. Whoever edits a record allocates
//   into that pool and never frees anything of it; HostFreePrefs deletes the
//   pool and with it the whole record.
// - A list is a count word and an array pointer; the array holds count items
//   of the entry record named at the pointer.
// - Fields named <Page><Kind>_<offset> are settings whose meaning belongs to
//   the host: the editor only carries them between gadget and record.
// - host_N / reserved_N words are the host's; copies carry them unchanged.
#pragma once

#include "exec/exec.h"

// ------------------------------------------------------------ list entries

// A user MIME type.
struct MimeTypeRecord {
    STRPTR Type;
    STRPTR Extensions;
    STRPTR Viewer;
    STRPTR ViewerArgs;
    // Byte 0 is the directory mode + 1 (1..4), the path follows; the string
    // is NUL-terminated like any other.
    STRPTR Directory;
    ULONG Action;
};
CV_ASSERT_OFFSET(MimeTypeRecord, Type, 0);
CV_ASSERT_OFFSET(MimeTypeRecord, Extensions, 4);
CV_ASSERT_OFFSET(MimeTypeRecord, Viewer, 8);
CV_ASSERT_OFFSET(MimeTypeRecord, ViewerArgs, 12);
CV_ASSERT_OFFSET(MimeTypeRecord, Directory, 16);
CV_ASSERT_OFFSET(MimeTypeRecord, Action, 20);
CV_ASSERT_SIZE(MimeTypeRecord, 24);

// Whether a plugin's handling of one MIME type is switched on.
struct MimePluginState {
    STRPTR MimeType;  // without the plugin-line prefix
    STRPTR PluginName;
    ULONG Enabled;
};
CV_ASSERT_OFFSET(MimePluginState, MimeType, 0);
CV_ASSERT_OFFSET(MimePluginState, PluginName, 4);
CV_ASSERT_OFFSET(MimePluginState, Enabled, 8);
CV_ASSERT_SIZE(MimePluginState, 12);

// One entry of the two action lists.
struct NamedActionItem {
    STRPTR Name;
    STRPTR Action;  // an action string ("x-rexx:///", "x-command:///" or plain)
};
CV_ASSERT_OFFSET(NamedActionItem, Name, 0);
CV_ASSERT_OFFSET(NamedActionItem, Action, 4);
CV_ASSERT_SIZE(NamedActionItem, 8);

enum : WORD {
    MENUITEM_SUBMENU = -1,
    MENUITEM_BAR = -2,
    MENUITEM_USER = -3,
};

// The menu and gesture entries are stored without padding: their pointers
// sit at odd half-word offsets. Packing to 2 keeps the 14- and 22-byte
// strides on the target; the compiler emits the unaligned loads itself. On
// a 64-bit host the two pointers take 8 bytes each (22 and 30 bytes).
#pragma pack(push, 2)

// One entry of a menu array. Item 0 is the menu itself (Kind = its title row,
// ChildCount = number of entries); the children of an item follow it
// directly, depth first.
struct MenuItemRecord {
    WORD Kind;  // MENUITEM_* or 0..31, a row of the command table
    STRPTR Label;   // submenus and user items
    STRPTR Action;  // user items: an action string
    LONG ChildCount;  // direct children of item 0, submenus and container rows
};

// One mouse gesture.
struct GestureRow {
    WORD Kind;  // MENUITEM_USER for a user action, else a command table row
    STRPTR Name;    // user actions
    STRPTR Action;  // an action string or NULL
    ULONG Code;
    ULONG Options;  // 0x1 start on a link, 0x2 start on an image
    ULONG Enabled;
};

#pragma pack(pop)

CV_ASSERT_OFFSET(MenuItemRecord, Kind, 0);
CV_ASSERT_OFFSET(MenuItemRecord, Label, 2);
CV_ASSERT_OFFSET(MenuItemRecord, Action, 6);
CV_ASSERT_OFFSET(MenuItemRecord, ChildCount, 10);
CV_ASSERT_SIZE(MenuItemRecord, 14);

CV_ASSERT_OFFSET(GestureRow, Kind, 0);
CV_ASSERT_OFFSET(GestureRow, Name, 2);
CV_ASSERT_OFFSET(GestureRow, Action, 6);
CV_ASSERT_OFFSET(GestureRow, Code, 10);
CV_ASSERT_OFFSET(GestureRow, Options, 14);
CV_ASSERT_OFFSET(GestureRow, Enabled, 18);
CV_ASSERT_SIZE(GestureRow, 22);

// One button of the button bar; the host's bar object writes these.
struct ButtonBarItem {
    WORD Kind;  // 0..6 built-in buttons, -2 spacer, other negatives the host's
    UWORD host_2;
    STRPTR Label;
    STRPTR Image;
    WORD Number1;
    WORD Number2;
    STRPTR Action;  // an action string
};
CV_ASSERT_OFFSET(ButtonBarItem, Kind, 0);
CV_ASSERT_OFFSET(ButtonBarItem, host_2, 2);
CV_ASSERT_OFFSET(ButtonBarItem, Label, 4);
CV_ASSERT_OFFSET(ButtonBarItem, Image, 8);
CV_ASSERT_OFFSET(ButtonBarItem, Number1, 12);
CV_ASSERT_OFFSET(ButtonBarItem, Number2, 14);
CV_ASSERT_OFFSET(ButtonBarItem, Action, 16);
CV_ASSERT_SIZE(ButtonBarItem, 20);

// One text of a rule. IsCompiled 0 and IsPlain 0 make a prefix rule.
struct RulePattern {
    STRPTR Text;
    // The parsed DOS pattern when IsCompiled is 1: 2 x strlen(Text) + 3 bytes.
    UBYTE *Compiled;
    ULONG IsCompiled;
    ULONG IsPlain;
};
CV_ASSERT_OFFSET(RulePattern, Text, 0);
CV_ASSERT_OFFSET(RulePattern, Compiled, 4);
CV_ASSERT_OFFSET(RulePattern, IsCompiled, 8);
CV_ASSERT_OFFSET(RulePattern, IsPlain, 12);
CV_ASSERT_SIZE(RulePattern, 16);

struct RuleItem {
    ULONG Options;
    UWORD ProfileOptions2;  // profile id in the high byte, options2 in the low byte
    UWORD reserved_6;
    ULONG PatternCount;
    RulePattern *Patterns;
};
CV_ASSERT_OFFSET(RuleItem, Options, 0);
CV_ASSERT_OFFSET(RuleItem, ProfileOptions2, 4);
CV_ASSERT_OFFSET(RuleItem, PatternCount, 8);
CV_ASSERT_OFFSET(RuleItem, Patterns, 12);
CV_ASSERT_SIZE(RuleItem, 16);

constexpr int FONTSET_SIZES = 7;

// A named set of fonts for the seven HTML font sizes.
struct FontSetRecord {
    STRPTR Name;
    STRPTR FirstFont[FONTSET_SIZES];   // sizes 1 to 7
    STRPTR SecondFont[FONTSET_SIZES];  // sizes 1 to 7
    ULONG Family;
};
CV_ASSERT_OFFSET(FontSetRecord, Name, 0);
CV_ASSERT_OFFSET(FontSetRecord, FirstFont, 4);
CV_ASSERT_OFFSET(FontSetRecord, SecondFont, 32);
CV_ASSERT_OFFSET(FontSetRecord, Family, 60);
CV_ASSERT_SIZE(FontSetRecord, 64);

struct TemplateItem {
    STRPTR Name;
    STRPTR Template;
    STRPTR ShortText;
};
CV_ASSERT_OFFSET(TemplateItem, Name, 0);
CV_ASSERT_OFFSET(TemplateItem, Template, 4);
CV_ASSERT_OFFSET(TemplateItem, ShortText, 8);
CV_ASSERT_SIZE(TemplateItem, 12);

// Ids 0..127 come with the host; their texts may be absent. Ids 128..255 are
// the user's own.
struct ProfileItem {
    ULONG Id;
    STRPTR Name;
    STRPTR TextA;
    STRPTR TextB;
    STRPTR TextC;
    STRPTR TextD;
    STRPTR TextE;
    WORD Flag;  // 0 or 1
    WORD OwnB;  // 1: TextB is the profile's own; 0: it follows TextA
};
CV_ASSERT_OFFSET(ProfileItem, Id, 0);
CV_ASSERT_OFFSET(ProfileItem, Name, 4);
CV_ASSERT_OFFSET(ProfileItem, TextA, 8);
CV_ASSERT_OFFSET(ProfileItem, TextB, 12);
CV_ASSERT_OFFSET(ProfileItem, TextC, 16);
CV_ASSERT_OFFSET(ProfileItem, TextD, 20);
CV_ASSERT_OFFSET(ProfileItem, TextE, 24);
CV_ASSERT_OFFSET(ProfileItem, Flag, 28);
CV_ASSERT_OFFSET(ProfileItem, OwnB, 30);
CV_ASSERT_SIZE(ProfileItem, 32);

// ------------------------------------------------------------ the record

constexpr int PREFS_PENS = 8;
constexpr int PREFS_PEN_SPEC_SIZE = 32;  // a MUI pen specification with its NUL
constexpr int PREFS_PROXIES = 4;
constexpr int PREFS_MENUS = 5;

struct CVPrefs {
    APTR Pool;  // +0 holds the record and everything hanging from it
    ULONG host_4;
    ULONG host_8;
    BOOL Keep;  // +12 non-zero: not freed when a newer record replaces it
    ULONG host_16;
    ULONG CacheSizeKB;  // +20 shown in MB, stored as MB << 10
    ULONG HtmlOptionsCycle_24;
    BOOL HtmlCheck_28;
    ULONG ButtonBarCycle;  // +32
    BOOL ButtonBarCheck;   // +36
    ULONG NetworkSlider_40;  // 1..32, also the maximum of NetworkSlider_44
    ULONG NetworkSlider_44;  // 0..32
    char Pens[PREFS_PENS][PREFS_PEN_SPEC_SIZE];  // +48 MUI pen specifications
    BOOL GeneralCheck_304;
    ULONG CacheSliderKB_308;  // 0..262144
    BOOL HtmlCheck_312;
    ULONG reserved_316[3];
    LONG NetworkSlider_328;  // -10..10
    LONG NetworkSlider_332;
    LONG NetworkSlider_336;
    ULONG reserved_340[4];
    BOOL InterfaceCheck_356;
    BOOL InterfaceCheck_360;
    BOOL InterfaceCheck_364;
    BOOL InterfaceCheck_368;
    BOOL InterfaceCheck_372;
    ULONG reserved_376[3];
    BOOL ActionList1Check;  // +388
    BOOL HtmlCheck_392;
    BOOL HtmlCheck_396;
    BOOL HtmlCheck_400;
    ULONG reserved_404;
    BOOL GeneralCheck_408;
    ULONG MailRadio_412;  // 0..1; MailAction_1020 applies at 1
    BOOL GeneralCheck_416;
    ULONG reserved_420;
    ULONG MailSendMethod;  // +424 0 built-in SMTP, 1 MailerCommand, 2 openurl.library
    BOOL GeneralCheck_428;
    ULONG reserved_432;
    ULONG HtmlOptionsCycle_436;  // 0..3
    BOOL NetOptionsCheck_440;
    BOOL HtmlOptionsPair_444;
    BOOL HtmlOptionsPair_448;
    ULONG NetworkRadio_452;  // 0..1
    BOOL GeneralCheck_456;
    ULONG reserved_460;
    ULONG ActionList1Slider;  // +464 1..5
    BOOL HtmlOptionsCheck_468;
    ULONG HtmlOptionsCycle_472;  // 0..1
    BOOL GeneralCheck_476;
    ULONG reserved_480;
    ULONG HtmlOptionsCycle_484;  // 0..2
    BOOL HtmlCheck_488;
    BOOL HtmlCheck_492;
    BOOL HtmlCheck_496;
    ULONG SecurityCycle_500;  // 0..4
    ULONG SecurityCycle_504;  // 0..4
    BOOL SecurityCheck_508;
    BOOL HtmlCheck_512;
    ULONG CacheSliderKB_516;  // 0..262144
    ULONG CacheSliderKB_520;  // 0..1024
    BOOL SecurityCheck_524;
    BOOL SecurityCheck_528;
    ULONG reserved_532;
    ULONG HtmlDurationDays;  // +536 0..1825
    BOOL HtmlExtrasCheck_540;
    BOOL GeneralCheck_544;
    BOOL GeneralCheck_548;
    BOOL GeneralCheck_552;  // only meaningful while GeneralCheck_548 is set
    BOOL HtmlOptionsCheck_556;
    BOOL GeneralOptionsCheck_560;
    BOOL GeneralOptionsCheck_564;
    BOOL GeneralOptionsCheck_568;
    BOOL GeneralOptionsCheck_572;
    BOOL GeneralOptionsCheck_576;
    BOOL GeneralOptionsCheck_580;
    ULONG reserved_584;
    BOOL GeneralOptionsCheck_588;
    BOOL GeneralOptionsCheck_592;
    BOOL GeneralOptionsCheck_596;
    BOOL GeneralCheck_600;
    BOOL NetOptionsCheck_604;
    BOOL HtmlOptionsPair_608;
    BOOL HtmlOptionsPair_612;
    BOOL GeneralCheck_616;
    BOOL GeneralCheck_620;  // offered only when CManager.library is present
    ULONG reserved_624;
    BOOL SecurityCheck_628;
    BOOL SecurityCheck_632;
    ULONG reserved_636;
    BOOL HtmlExtrasCheck_640;
    BOOL UseProxy[PREFS_PROXIES];  // +644 one switch per proxy row
    BOOL UseAlternativeProxy;      // +660 the four proxies off, AlternativeProxy on
    ULONG reserved_664[2];
    ULONG NetworkSlider_672;  // 1..17
    ULONG GeneralNumber_676;
    BOOL NetOptionsCheck_680;
    BOOL NetOptionsCheck_684;
    BOOL NetOptionsCheck_688;  // only meaningful while NetOptionsCheck_684 is set
    BOOL NetOptionsCheck_692;  // likewise
    BOOL NetOptionsCheck_696;
    BOOL NetOptionsCheck_700;
    ULONG HtmlOptionsSliderKB_704;  // 1..8193
    BOOL NetOptionsCheck_708;
    BOOL ProxyCheck_712;
    BOOL HtmlOptionsCheck_716;
    BOOL HtmlExtrasCheck_720;
    ULONG CipherFilterMask;  // +724 bit set = cipher family kept; bits 22-31 always set
    BOOL InterfaceCheck_728;
    BOOL InterfaceCheck_732;
    BOOL InterfaceCheck_736;
    ULONG InterfaceRadio_740;  // 0..1
    ULONG InterfaceRadio_744;
    ULONG InterfaceRadio_748;
    ULONG HtmlExtrasSeconds_752;  // 1..30
    BOOL HtmlExtrasCheck_756;
    BOOL NetOptionsCheck_760;
    BOOL HtmlCheck_764;
    BOOL NetworkInverted_768;  // 1 when its checkmark is clear
    BOOL OfferGzip;     // +772 Accept-Encoding offers gzip
    BOOL OfferDeflate;  // +776 Accept-Encoding offers deflate
    ULONG reserved_780;
    BOOL TemplateCheck_784;
    BOOL TemplateCheck_788;
    BOOL TemplateCheck_792;
    BOOL SecurityCheck_796;
    BOOL TemplateCheck_800;
    BOOL HtmlExtrasCheck_804;
    BOOL InterfaceCheck_808;
    ULONG FontsCycle_812;  // 0..2
    BOOL HtmlExtrasCheck_816;
    ULONG GestureThreshold;  // +820 1..5
    BOOL GesturesEnabled;    // +824
    ULONG SecuritySlider_828;  // 50..50000
    ULONG SecuritySlider_832;  // 10..500
    BOOL SecurityCheck_836;
    ULONG TLSVersion_840;  // 1 = TLS 1.0 .. 4 = TLS 1.3
    ULONG TLSVersion_844;  // 0 (the host's default) or 1..4
    BOOL UseCustomCiphers;  // +848 CustomCiphers instead of CipherFilterMask
    ULONG DefaultProfileId;  // +852
    BOOL NetworkCheck_856;
    BOOL SecurityCheck_860;
    ULONG InterfaceRadio_864;  // 0..1

    ULONG MimeTypeCount;        // +868
    ULONG ActionList1Count;     // +872
    ULONG ActionList2Count;     // +876
    ULONG ButtonBarCount;       // +880
    ULONG RuleCount;            // +884
    ULONG FontSetCount;         // +888
    ULONG MimePluginStateCount; // +892
    ULONG TemplateCount;        // +896
    ULONG GestureCount;         // +900
    ULONG ProfileCount;         // +904
    ULONG reserved_908[9];

    STRPTR GeneralText_944;  // up to 8192 characters, no spaces
    STRPTR PathsDir_948;
    STRPTR Proxies[PREFS_PROXIES];  // +952 "host:port", empty when no host
    STRPTR PathsDir_968;
    STRPTR CacheDir;      // +972
    STRPTR TempDir;       // +976
    STRPTR EMailAddress;  // +980
    STRPTR ReplyTo;       // +984
    STRPTR SMTPServer;    // +988
    ULONG reserved_992[7];
    STRPTR MailAction_1020;  // action string of MailRadio_412
    STRPTR MailAction_1024;  // action string
    STRPTR GeneralText_1028;  // up to 256 characters
    STRPTR MailerCommand;    // +1032 action string, MailSendMethod 1
    STRPTR UserFile_1036;
    STRPTR AcceptLanguage;   // +1040
    STRPTR PathsText_1044;
    STRPTR RealName;          // +1048
    STRPTR AlternativeProxy;  // +1052 no spaces
    STRPTR FontsDir;          // +1056
    STRPTR ImageTempDir;      // +1060 used as a name prefix: ends in ':' or '/'
    STRPTR HtmlExtrasFile_1064;
    STRPTR FontsText_1068;  // up to 30 characters
    STRPTR SecurityText_1072;
    STRPTR CustomCiphers;  // +1076 a TLS cipher list string

    MimeTypeRecord *MimeTypes;        // +1080
    NamedActionItem *ActionList1;     // +1084
    NamedActionItem *ActionList2;     // +1088
    MenuItemRecord *Menus[PREFS_MENUS];  // +1092
    ButtonBarItem *ButtonBarItems;    // +1112
    RuleItem *Rules;                  // +1116
    ULONG reserved_1120;
    FontSetRecord *FontSets;          // +1124
    MimePluginState *MimePluginStates;  // +1128
    TemplateItem *Templates;          // +1132
    GestureRow *Gestures;             // +1136
    ProfileItem *Profiles;            // +1140
};

CV_ASSERT_OFFSET(CVPrefs, Pool, 0);
CV_ASSERT_OFFSET(CVPrefs, host_4, 4);
CV_ASSERT_OFFSET(CVPrefs, host_8, 8);
CV_ASSERT_OFFSET(CVPrefs, Keep, 12);
CV_ASSERT_OFFSET(CVPrefs, host_16, 16);
CV_ASSERT_OFFSET(CVPrefs, CacheSizeKB, 20);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCycle_24, 24);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_28, 28);
CV_ASSERT_OFFSET(CVPrefs, ButtonBarCycle, 32);
CV_ASSERT_OFFSET(CVPrefs, ButtonBarCheck, 36);
CV_ASSERT_OFFSET(CVPrefs, NetworkSlider_40, 40);
CV_ASSERT_OFFSET(CVPrefs, NetworkSlider_44, 44);
CV_ASSERT_OFFSET(CVPrefs, Pens, 48);
CV_ASSERT_OFFSET(CVPrefs, Pens[7], 272);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_304, 304);
CV_ASSERT_OFFSET(CVPrefs, CacheSliderKB_308, 308);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_312, 312);
CV_ASSERT_OFFSET(CVPrefs, reserved_316, 316);
CV_ASSERT_OFFSET(CVPrefs, NetworkSlider_328, 328);
CV_ASSERT_OFFSET(CVPrefs, NetworkSlider_332, 332);
CV_ASSERT_OFFSET(CVPrefs, NetworkSlider_336, 336);
CV_ASSERT_OFFSET(CVPrefs, reserved_340, 340);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_356, 356);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_360, 360);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_364, 364);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_368, 368);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_372, 372);
CV_ASSERT_OFFSET(CVPrefs, reserved_376, 376);
CV_ASSERT_OFFSET(CVPrefs, ActionList1Check, 388);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_392, 392);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_396, 396);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_400, 400);
CV_ASSERT_OFFSET(CVPrefs, reserved_404, 404);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_408, 408);
CV_ASSERT_OFFSET(CVPrefs, MailRadio_412, 412);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_416, 416);
CV_ASSERT_OFFSET(CVPrefs, reserved_420, 420);
CV_ASSERT_OFFSET(CVPrefs, MailSendMethod, 424);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_428, 428);
CV_ASSERT_OFFSET(CVPrefs, reserved_432, 432);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCycle_436, 436);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_440, 440);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsPair_444, 444);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsPair_448, 448);
CV_ASSERT_OFFSET(CVPrefs, NetworkRadio_452, 452);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_456, 456);
CV_ASSERT_OFFSET(CVPrefs, reserved_460, 460);
CV_ASSERT_OFFSET(CVPrefs, ActionList1Slider, 464);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCheck_468, 468);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCycle_472, 472);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_476, 476);
CV_ASSERT_OFFSET(CVPrefs, reserved_480, 480);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCycle_484, 484);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_488, 488);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_492, 492);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_496, 496);
CV_ASSERT_OFFSET(CVPrefs, SecurityCycle_500, 500);
CV_ASSERT_OFFSET(CVPrefs, SecurityCycle_504, 504);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_508, 508);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_512, 512);
CV_ASSERT_OFFSET(CVPrefs, CacheSliderKB_516, 516);
CV_ASSERT_OFFSET(CVPrefs, CacheSliderKB_520, 520);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_524, 524);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_528, 528);
CV_ASSERT_OFFSET(CVPrefs, reserved_532, 532);
CV_ASSERT_OFFSET(CVPrefs, HtmlDurationDays, 536);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasCheck_540, 540);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_544, 544);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_548, 548);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_552, 552);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCheck_556, 556);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_560, 560);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_564, 564);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_568, 568);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_572, 572);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_576, 576);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_580, 580);
CV_ASSERT_OFFSET(CVPrefs, reserved_584, 584);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_588, 588);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_592, 592);
CV_ASSERT_OFFSET(CVPrefs, GeneralOptionsCheck_596, 596);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_600, 600);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_604, 604);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsPair_608, 608);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsPair_612, 612);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_616, 616);
CV_ASSERT_OFFSET(CVPrefs, GeneralCheck_620, 620);
CV_ASSERT_OFFSET(CVPrefs, reserved_624, 624);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_628, 628);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_632, 632);
CV_ASSERT_OFFSET(CVPrefs, reserved_636, 636);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasCheck_640, 640);
CV_ASSERT_OFFSET(CVPrefs, UseProxy, 644);
CV_ASSERT_OFFSET(CVPrefs, UseProxy[3], 656);
CV_ASSERT_OFFSET(CVPrefs, UseAlternativeProxy, 660);
CV_ASSERT_OFFSET(CVPrefs, reserved_664, 664);
CV_ASSERT_OFFSET(CVPrefs, NetworkSlider_672, 672);
CV_ASSERT_OFFSET(CVPrefs, GeneralNumber_676, 676);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_680, 680);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_684, 684);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_688, 688);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_692, 692);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_696, 696);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_700, 700);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsSliderKB_704, 704);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_708, 708);
CV_ASSERT_OFFSET(CVPrefs, ProxyCheck_712, 712);
CV_ASSERT_OFFSET(CVPrefs, HtmlOptionsCheck_716, 716);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasCheck_720, 720);
CV_ASSERT_OFFSET(CVPrefs, CipherFilterMask, 724);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_728, 728);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_732, 732);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_736, 736);
CV_ASSERT_OFFSET(CVPrefs, InterfaceRadio_740, 740);
CV_ASSERT_OFFSET(CVPrefs, InterfaceRadio_744, 744);
CV_ASSERT_OFFSET(CVPrefs, InterfaceRadio_748, 748);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasSeconds_752, 752);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasCheck_756, 756);
CV_ASSERT_OFFSET(CVPrefs, NetOptionsCheck_760, 760);
CV_ASSERT_OFFSET(CVPrefs, HtmlCheck_764, 764);
CV_ASSERT_OFFSET(CVPrefs, NetworkInverted_768, 768);
CV_ASSERT_OFFSET(CVPrefs, OfferGzip, 772);
CV_ASSERT_OFFSET(CVPrefs, OfferDeflate, 776);
CV_ASSERT_OFFSET(CVPrefs, reserved_780, 780);
CV_ASSERT_OFFSET(CVPrefs, TemplateCheck_784, 784);
CV_ASSERT_OFFSET(CVPrefs, TemplateCheck_788, 788);
CV_ASSERT_OFFSET(CVPrefs, TemplateCheck_792, 792);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_796, 796);
CV_ASSERT_OFFSET(CVPrefs, TemplateCheck_800, 800);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasCheck_804, 804);
CV_ASSERT_OFFSET(CVPrefs, InterfaceCheck_808, 808);
CV_ASSERT_OFFSET(CVPrefs, FontsCycle_812, 812);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasCheck_816, 816);
CV_ASSERT_OFFSET(CVPrefs, GestureThreshold, 820);
CV_ASSERT_OFFSET(CVPrefs, GesturesEnabled, 824);
CV_ASSERT_OFFSET(CVPrefs, SecuritySlider_828, 828);
CV_ASSERT_OFFSET(CVPrefs, SecuritySlider_832, 832);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_836, 836);
CV_ASSERT_OFFSET(CVPrefs, TLSVersion_840, 840);
CV_ASSERT_OFFSET(CVPrefs, TLSVersion_844, 844);
CV_ASSERT_OFFSET(CVPrefs, UseCustomCiphers, 848);
CV_ASSERT_OFFSET(CVPrefs, DefaultProfileId, 852);
CV_ASSERT_OFFSET(CVPrefs, NetworkCheck_856, 856);
CV_ASSERT_OFFSET(CVPrefs, SecurityCheck_860, 860);
CV_ASSERT_OFFSET(CVPrefs, InterfaceRadio_864, 864);
CV_ASSERT_OFFSET(CVPrefs, MimeTypeCount, 868);
CV_ASSERT_OFFSET(CVPrefs, ActionList1Count, 872);
CV_ASSERT_OFFSET(CVPrefs, ActionList2Count, 876);
CV_ASSERT_OFFSET(CVPrefs, ButtonBarCount, 880);
CV_ASSERT_OFFSET(CVPrefs, RuleCount, 884);
CV_ASSERT_OFFSET(CVPrefs, FontSetCount, 888);
CV_ASSERT_OFFSET(CVPrefs, MimePluginStateCount, 892);
CV_ASSERT_OFFSET(CVPrefs, TemplateCount, 896);
CV_ASSERT_OFFSET(CVPrefs, GestureCount, 900);
CV_ASSERT_OFFSET(CVPrefs, ProfileCount, 904);
CV_ASSERT_OFFSET(CVPrefs, reserved_908, 908);
CV_ASSERT_OFFSET(CVPrefs, GeneralText_944, 944);
CV_ASSERT_OFFSET(CVPrefs, PathsDir_948, 948);
CV_ASSERT_OFFSET(CVPrefs, Proxies, 952);
CV_ASSERT_OFFSET(CVPrefs, Proxies[3], 964);
CV_ASSERT_OFFSET(CVPrefs, PathsDir_968, 968);
CV_ASSERT_OFFSET(CVPrefs, CacheDir, 972);
CV_ASSERT_OFFSET(CVPrefs, TempDir, 976);
CV_ASSERT_OFFSET(CVPrefs, EMailAddress, 980);
CV_ASSERT_OFFSET(CVPrefs, ReplyTo, 984);
CV_ASSERT_OFFSET(CVPrefs, SMTPServer, 988);
CV_ASSERT_OFFSET(CVPrefs, reserved_992, 992);
CV_ASSERT_OFFSET(CVPrefs, MailAction_1020, 1020);
CV_ASSERT_OFFSET(CVPrefs, MailAction_1024, 1024);
CV_ASSERT_OFFSET(CVPrefs, GeneralText_1028, 1028);
CV_ASSERT_OFFSET(CVPrefs, MailerCommand, 1032);
CV_ASSERT_OFFSET(CVPrefs, UserFile_1036, 1036);
CV_ASSERT_OFFSET(CVPrefs, AcceptLanguage, 1040);
CV_ASSERT_OFFSET(CVPrefs, PathsText_1044, 1044);
CV_ASSERT_OFFSET(CVPrefs, RealName, 1048);
CV_ASSERT_OFFSET(CVPrefs, AlternativeProxy, 1052);
CV_ASSERT_OFFSET(CVPrefs, FontsDir, 1056);
CV_ASSERT_OFFSET(CVPrefs, ImageTempDir, 1060);
CV_ASSERT_OFFSET(CVPrefs, HtmlExtrasFile_1064, 1064);
CV_ASSERT_OFFSET(CVPrefs, FontsText_1068, 1068);
CV_ASSERT_OFFSET(CVPrefs, SecurityText_1072, 1072);
CV_ASSERT_OFFSET(CVPrefs, CustomCiphers, 1076);
CV_ASSERT_OFFSET(CVPrefs, MimeTypes, 1080);
CV_ASSERT_OFFSET(CVPrefs, ActionList1, 1084);
CV_ASSERT_OFFSET(CVPrefs, ActionList2, 1088);
CV_ASSERT_OFFSET(CVPrefs, Menus, 1092);
CV_ASSERT_OFFSET(CVPrefs, Menus[4], 1108);
CV_ASSERT_OFFSET(CVPrefs, ButtonBarItems, 1112);
CV_ASSERT_OFFSET(CVPrefs, Rules, 1116);
CV_ASSERT_OFFSET(CVPrefs, reserved_1120, 1120);
CV_ASSERT_OFFSET(CVPrefs, FontSets, 1124);
CV_ASSERT_OFFSET(CVPrefs, MimePluginStates, 1128);
CV_ASSERT_OFFSET(CVPrefs, Templates, 1132);
CV_ASSERT_OFFSET(CVPrefs, Gestures, 1136);
CV_ASSERT_OFFSET(CVPrefs, Profiles, 1140);
CV_ASSERT_SIZE(CVPrefs, 1144);

// ------------------------------------------------------------ the reference host

// A record with the reference host's defaults in a pool of its own; NULL when
// memory runs out.
CVPrefs *HostNewDefaultPrefs();
// An independent deep copy in a new pool (every string and array copied, the
// host's words carried over, the keep word clear); NULL when memory runs out
// or a menu array is malformed.
CVPrefs *HostDupPrefs(const CVPrefs *prefs);
// Frees the record with its pool and everything in it. NULL is fine.
void HostFreePrefs(CVPrefs *prefs);

// Pooled blocks of a record carry their total size (requested + 4) in the word
// in front of them, so that any of them can be freed knowing only the pool.
APTR HostPrefsAlloc(CVPrefs *prefs, ULONG size);
STRPTR HostPrefsStrDup(CVPrefs *prefs, CONST_STRPTR text);
