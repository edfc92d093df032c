// The host's embedded default catalog: readable English texts by number.
#include "host/host.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The text may hold a NUL inside. In "Z\0Undo" strlen gives 1 and the label starts at text + 2, so
// copying such an entry as an ordinary C string loses the label. In a new entry the label must not
// start with a digit from 0 to 7 directly after \0, as the compiler would read it as part of the
// octal escape.
struct CatalogEntry {
    LONG number;
    const char *text;
};

// Texts the components ask for by number, added as components need them.
constexpr CatalogEntry kCatalog[] = {
    {79, "OK"},
    {80, "Cancel"},
    // The text field's context menu; a shortcut character and a NUL lead
    // the items that have one.
    {1138, "Edit"},
    {1139, "Z\0Undo"},
    {1140, "Y\0Redo"},
    {1141, "X\0Cut"},
    {1142, "C\0Copy"},
    {1143, "V\0Paste"},
    {1144, "Clear"},
    {1145, "Revert"},
};

// The one number for which HostCatalogText answers null, so that callers can be tried with an
// absent text. 0 means none.
std::atomic<LONG> g_missing{0};
// A test's own text for one number (g_replacedText), set before use.
std::atomic<LONG> g_replaced{0};
// The pointer is kept and handed out as it is, with no copy made, so the caller's text must stay
// in place while the replacement is set.
std::atomic<CONST_STRPTR> g_replacedText{nullptr};

// The preferences window and its pages. Some texts have a shape their
// callers rely on: formats take exactly the conversions the caller passes,
// 237 is split at newlines and 920 to 923 at "|" into placeholder lines
// (a code of up to three characters, a blank, what it stands for), menu
// commands carry their shortcut and a NUL in front, and the texts the
// sliders show in place of a number fit in 11 characters.
constexpr CatalogEntry kPrefsCatalog[] = {
    {15, "N\0New window"},
    {16, "T\0New tab"},
    {17, "O\0Open file..."},
    {18, "Recent"},
    {19, "S\0Save as..."},
    {49, "Toolbar"},
    {50, "Show the toolbar"},
    {51, "Show the address bar"},
    {52, "Show the search bar"},
    {53, "Show the status bar"},
    {54, "Show the progress bar"},
    {58, "Icons and text"},
    {59, "Icons only"},
    {60, "Text only"},
    {68, "Unnamed"},
    {77, "Pass phrase"},
    {109, "OK"},
    {110, "Corvane"},
    {112, "Bookmarks"},
    {113, "D\0Add bookmark"},
    {114, "B\0Show bookmarks"},
    {115, "H\0History"},
    {116, "Edit"},
    {184, "Menu"},
    {186, "Paths"},
    {187, "Downloads"},
    {188, "Choose a directory"},
    {190, "Temporary files"},
    {191, "Saved pages"},
    {192, "Display"},
    {194, "Underline links"},
    {195, "Colours"},
    {196, "Text"},
    {197, "Background"},
    {198, "Button text"},
    {199, "Button background"},
    {200, "Link"},
    {201, "Visited link"},
    {202, "Active link"},
    {203, "Highlight"},
    {214, "Choose a font"},
    {215, "Name"},
    {217, "Add"},
    {218, "Remove"},
    {219, "Add"},
    {220, "Remove"},
    {221, "Name"},
    {224, "Add"},
    {225, "Remove"},
    {226, "Type"},
    {227, "Action"},
    {228, "Show"},
    {229, "Save"},
    {230, "View with"},
    {231, "Ask"},
    {232, "Ignore"},
    {233, "Extensions"},
    {234, "Viewer"},
    {235, "Choose a viewer"},
    {236, "Arguments"},
    {237, "%f the file's name\n%u the document's address\n%m the MIME type\n%p the public screen"},
    {238, "Start"},
    {239, "Home page"},
    {240, "Open the home page at start"},
    {241, "Connections"},
    {242, "Connections at once"},
    {243, "Priorities"},
    {244, "Pages"},
    {245, "Images"},
    {246, "Downloads"},
    {247, "Disk cache"},
    {248, "Cache directory"},
    {249, "Disk cache size"},
    {250, "Memory"},
    {254, "Proxy servers"},
    {255, "HTTP proxy"},
    {256, "FTP proxy"},
    {257, "Gopher proxy"},
    {262, "E-mail address"},
    {263, "Reply-To address"},
    {264, "SMTP server"},
    {265, "Type"},
    {266, "Extensions"},
    {267, "Action"},
    {268, "Viewer"},
    {269, "Name"},
    {270, "Action"},
    {271, "Confirm quitting"},
    {272, "Page colours"},
    {273, "Use the page's colours"},
    {274, "Use the page's fonts"},
    {275, "Use the page's background images"},
    {288, "Load images"},
    {289, "Window title"},
    {290, "Choose a sound file"},
    {291, "Directory for downloaded files"},
    {292, "Directory for saved pages"},
    {293, "Built-in"},
    {294, "External program"},
    {295, "Image memory"},
    {296, "Page memory"},
    {297, "General"},
    {298, "Reading mail"},
    {299, "Mail program"},
    {300, "Command"},
    {302, "Sending mail"},
    {304, "News"},
    {305, "News reader"},
    {356, "Name"},
    {358, "Action"},
    {383, "P\0Print..."},
    {387, "Corvane"},
    {388, "Another browser"},
    {389, "Always"},
    {390, "When visible"},
    {391, "On request"},
    {392, "Never"},
    {393, "Block"},
    {394, "Allow"},
    {395, "Animate images"},
    {396, "Send the referring page"},
    {397, "Remember visited pages"},
    {398, "Identify as"},
    {399, "Images"},
    {400, "Frames"},
    {401, "Pop-up windows"},
    {402, "Image loading"},
    {407, "Off"},
    {409, "Signature file"},
    {410, "Choose a signature file"},
    {428, "Unnamed certificate"},
    {442, "Native"},
    {443, "Styled"},
    {444, "Automatic"},
    {445, "Latin-1"},
    {446, "UTF-8"},
    {449, "Show tool tips"},
    {450, "Download command"},
    {452, "Centred"},
    {453, "Style"},
    {455, "Smooth images"},
    {456, "Show frames"},
    {457, "Text encoding"},
    {458, "Form buttons"},
    {459, "Allow scripts"},
    {463, "Off"},
    {464, "TLS versions"},
    {465, "Accept-Language"},
    {466, "Check names"},
    {468, "Full name"},
    {471, "Project"},
    {475, "Show embedded objects"},
    {476, "Play sounds"},
    {483, "Navigate"},
    {484, "[\0Back"},
    {485, "]\0Forward"},
    {486, "Home"},
    {487, "G\0Find next"},
    {488, "Encoding"},
    {507, "Open links in the background"},
    {515, "Auto-complete addresses"},
    {520, "Keep history for"},
    {522, "Apply colours now"},
    {525, "Check for updates"},
    {550, "Downloads"},
    {551, "Cookies"},
    {552, "Restore the last session"},
    {553, "W\0Close tab"},
    {554, "Q\0Close window"},
    {555, "Reload"},
    {558, "Stop"},
    {559, "F\0Find..."},
    {562, "Allow style sheets"},
    {565, "Plug-in"},
    {566, "1 day"},
    {567, "%ld days"},
    {568, "%ld months"},
    {569, "Warn before closing several tabs"},
    {570, "Accept cookies"},
    {571, "General options"},
    {572, "Smooth scrolling"},
    {573, "Scroll with the wheel"},
    {574, "Select words on double click"},
    {575, "Show full addresses"},
    {576, "Fonts memory"},
    {582, "Full screen"},
    {584, "Normal"},
    {590, "Plug-ins"},
    {591, "Scripts open windows"},
    {594, "Use the clipboard for URLs"},
    {595, "Use the address book"},
    {599, "Preferences..."},
    {602, "Submenu"},
    {615, "Choose a file"},
    {623, "Show hidden files"},
    {624, "Certificate check"},
    {625, "Host name check"},
    {628, "Default"},
    {629, "Check"},
    {630, "Ask"},
    {631, "Ignore"},
    {632, "Refuse"},
    {633, "Default"},
    {634, "Allow"},
    {635, "Ask"},
    {636, "Refuse"},
    {637, "Refuse quietly"},
    {638, "Port"},
    {639, "Languages..."},
    {640, "Security"},
    {641, "Show loading times"},
    {643, "Enforce"},
    {644, "Enforce"},
    {647, "Warn on weak keys"},
    {648, "Checks"},
    {649, "Corvane preferences"},
    {650, "General"},
    {651, "General options"},
    {652, "Paths"},
    {653, "MIME types"},
    {654, "Interface"},
    {655, "HTML"},
    {656, "Button bar"},
    {657, "Actions"},
    {658, "Hotlist actions"},
    {659, "Menus"},
    {660, "Fonts"},
    {661, "HTML options"},
    {662, "HTML"},
    {663, "Network"},
    {664, "Proxies"},
    {665, "Mail"},
    {666, "Cache"},
    {667, "User details"},
    {668, "Site rules"},
    {673, "No help for this command"},
    {674, "Choose a program"},
    {690, "Enable"},
    {691, "Disable"},
    {692, "Action"},
    {693, "New set"},
    {694, " (small)"},
    {695, " (normal)"},
    {696, " (large)"},
    {697, "New set"},
    {698, "Copy set"},
    {699, "Remove set"},
    {700, "Font directory"},
    {701, "Directory"},
    {702, "Label"},
    {703, "Image"},
    {704, "to"},
    {705, "Button bar"},
    {706, "Wide"},
    {707, "Narrow"},
    {708, "Add line"},
    {709, "Text"},
    {710, "On"},
    {711, "Off"},
    {712, "Default"},
    {713, "Line breaks"},
    {715, "Allow images"},
    {716, "Detail level"},
    {717, "Profile"},
    {720, "Use a user style sheet"},
    {752, "Proxy configuration"},
    {754, "Print backgrounds"},
    {755, "Show image placeholders"},
    {756, "Use"},
    {775, "Size"},
    {776, "Font"},
    {777, "Second font"},
    {778, "Fonts"},
    {779, "Family"},
    {780, "Sample"},
    {781, "Family"},
    {782, "View source"},
    {785, "CA certificates"},
    {786, "Client certificates"},
    {787, "Forever"},
    {788, "Keep-alive time"},
    {868, "Page information"},
    {869, "User item"},
    {870, "Copy of"},
    {871, "Fill sizes"},
    {872, "Fill from installed fonts"},
    {875, "Start page number"},
    {878, "HTTPS proxy"},
    {879, "No limit"},
    {880, "Confirm downloads"},
    {881, "Show download window"},
    {890, "Image decoder files"},
    {891, "Largest image"},
    {892, "Transfers"},
    {893, "Ask for each cookie"},
    {894, "Resume downloads"},
    {895, "Log requests"},
    {896, "Check the size of resumed files"},
    {897, "Use passive FTP"},
    {898, "Retry failed transfers"},
    {912, "Only after a crash"},
    {914, "Use the proxy for local addresses"},
    {915, "Honour refresh headers"},
    {917, "User style sheet"},
    {918, "Use a user style sheet"},
    {920, "%u the page's address|%t the page's title|%l the link under the mouse|%p the public screen"},
    {921, "%u the page's address|%t the page's title|%f the file's name"},
    {922, "%a the address|%s the subject|%b the body"},
    {923, "%h the recipient|%s the subject|%f the file with the text|%b the body"},
    {924, "openurl.library"},
    {927, "Text buttons"},
    {930, "Tabs"},
    {931, "Above"},
    {932, "Below"},
    {935, "Small icons"},
    {943, "Edit"},
    {953, "Cipher"},
    {954, "Protocol"},
    {955, "Key exchange"},
    {956, "Authentication"},
    {957, "Encryption"},
    {958, "MAC"},
    {961, "Encryption"},
    {962, "MAC"},
    {965, "%s (proportional)"},
    {966, "%s (fixed)"},
    {967, "Fixed width"},
    {968, "Ask"},
    {969, "Last used"},
    {970, "This directory"},
    {971, "Default"},
    {972, "Choose a directory"},
    {973, "Type"},
    {974, "Extensions"},
    {975, "Plug-in"},
    {976, "Status"},
    {977, "Type on"},
    {978, "Type off"},
    {979, "Plug-in on"},
    {980, "Plug-in off"},
    {981, "Pass phrase for the private key"},
    {982, "Import pass phrase"},
    {983, "Export pass phrase"},
    {984, "Repeat"},
    {985, "Delete"},
    {986, "Import..."},
    {987, "Export..."},
    {988, "New pass phrase"},
    {989, "OK"},
    {990, "Cancel"},
    {1014, "Refresh delay"},
    {1017, "Keep pages in memory"},
    {1029, "Import certificate"},
    {1032, "frames"},
    {1033, "Allow scripts"},
    {1034, "Label"},
    {1037, "Set name"},
    {1038, "Font"},
    {1039, "Send Do-Not-Track"},
    {1040, "Links from other programs open in"},
    {1041, "A new tab"},
    {1042, "The current tab"},
    {1043, "Blink text"},
    {1049, "View|Cancel"},
    {1050, "The certificate %s is already installed."},
    {1051, "Certificate"},
    {1052, "Certificate file: %s"},
    {1053, "PEM"},
    {1054, "DER"},
    {1055, "Export certificate"},
    {1056, "Format"},
    {1057, "File"},
    {1058, "Export to"},
    {1059, "The certificate could not be written."},
    {1060, "The file could not be opened."},
    {1068, "The certificate could not be moved:\n%s"},
    {1069, "The certificate could not be enabled:\n%s"},
    {1070, "The certificate could not be disabled:\n%s"},
    {1072, "Connections per server"},
    {1073, "Unlimited"},
    {1077, "Proportional"},
    {1079, "ARexx script"},
    {1080, "Command"},
    {1081, "Text"},
    {1082, "Ciphers"},
    {1088, "New pages open in"},
    {1089, "A new tab"},
    {1090, "A new window"},
    {1091, "A\0About"},
    {1100, "Window"},
    {1101, "Other"},
    {1102, "Remember window size"},
    {1103, "Buttons"},
    {1104, "Selected button"},
    {1105, "Options"},
    {1106, "Extras"},
    {1107, "HTML extras"},
    {1108, "Timing"},
    {1109, "Other"},
    {1110, "Files"},
    {1111, "Network options"},
    {1112, "Priorities"},
    {1113, "Use keep-alive"},
    {1114, "Log level"},
    {1115, "Send cookies"},
    {1129, "Delete"},
    {1130, "Really delete this certificate?"},
    {1131, "Delete|Cancel"},
    {1146, "Show the bar"},
    {1152, "All types on"},
    {1153, "All types off"},
    {1154, "Some types on, this one off"},
    {1155, "Some types on, this one on"},
    {1158, "Show favicons"},
    {1159, "Use IPv6"},
    {1161, "Compression"},
    {1163, "Key exchange"},
    {1164, "Authentication"},
    {1165, "Templates"},
    {1166, "Allow renegotiation"},
    {1167, "New template"},
    {1168, "Name"},
    {1169, "Template"},
    {1170, "Short text"},
    {1171, "Options"},
    {1172, "Use templates in forms"},
    {1173, "Offer templates"},
    {1174, "Show the short text"},
    {1175, "Templates"},
    {1176, "Name"},
    {1177, "Template"},
    {1178, "Short text"},
    {1179, "Add"},
    {1180, "Remove"},
    {1188, "Insert at the cursor"},
    {1189, "Check revocation"},
    {1194, "Fade in images"},
    {1200, "Show tab close buttons"},
    {1208, "Font choice"},
    {1209, "Set"},
    {1210, "Page"},
    {1211, "Both"},
    {1231, "Tools"},
    {1237, "Reload on change"},
    {1238, "%u the page's address"},
    {1240, "The PKCS#12 file could not be imported."},
    {1242, "Options"},
    {1243, "Start on links"},
    {1244, "Start on images"},
    {1245, "Random seed"},
    {1246, "Session cache"},
    {1247, "Cache lifetime"},
    {1248, "Unlimited"},
    {1249, "Use session tickets"},
    {1250, "Lowest version"},
    {1251, "Highest version"},
    {1252, "Newest"},
    {1253, "Custom ciphers"},
    {1263, "Profiles"},
    {1264, "New profile"},
    {1265, "Remove profile"},
    {1266, "Name"},
    {1267, "Name"},
    {1268, "Status"},
    {1269, "Identity"},
    {1270, "Version"},
    {1271, "System"},
    {1272, "Language"},
    {1273, "Extra"},
    {1274, "Copy profile"},
    {1275, "Hidden"},
    {1276, "Make default"},
    {1277, "%s still uses this profile in %ld rules."},
    {1279, "Default"},
    {1280, "Hidden"},
    {1281, "Shown"},
    {1282, "Identity"},
    {1283, "Details"},
    {1284, "Same as identity"},
    {1285, "Identity"},
    {1286, "Version"},
    {1287, "System"},
    {1288, "Language"},
    {1289, "Extra"},
    {1290, "Use the name cache"},
    {1291, "Use OCSP"},
    {1292, "Search bar"},
    {1293, "Search bar"},
    {1294, "Left"},
    {1295, "Right"},
};

}  // namespace

// Holds one number at a time: a second call replaces the first, and 0 switches it off. It is
// tested before the replacement text, so a number set in both ways answers null.
void HostCatalogSetMissing(LONG number) { g_missing = number; }

// Replaces the text of one number; a later call drops the earlier replacement. A null text ends
// the replacement whatever number comes with it.
void HostCatalogSetText(LONG number, CONST_STRPTR text)
{
    // The number is cleared before the text changes and set again last. A lookup that starts in
    // between finds no replacement and falls back to the tables, instead of pairing the old number
    // with the new text.
    g_replaced = 0;
    g_replacedText = text;
    g_replaced = text ? number : 0;
}

// Looks a number up in a fixed order: the missing number, the replacement, then the two tables.
// The result belongs to the catalog or to whoever set the replacement, so callers must not free or
// change it. A caller has to cope with null, which stands for a text that is absent.
CONST_STRPTR HostCatalogText(LONG number)
{
    // 0 is the "none" value of both settings, so it is excluded here and below. Without the test a
    // lookup of 0 would answer null whenever nothing is set; with it, 0 goes through the tables
    // and ends as "[catalog text 0]".
    if (number != 0 && number == g_missing)
        return nullptr;
    if (number != 0 && number == g_replaced)
        return g_replacedText;
    // Both tables are searched from the top and the first match wins, so a number added to both
    // would show the text from kCatalog. The search does not depend on the entries being sorted.
    for (const CatalogEntry &e : kCatalog)
        if (e.number == number)
            return e.text;
    for (const CatalogEntry &e : kPrefsCatalog)
        if (e.number == number)
            return e.text;
    // An unknown number still yields a lasting text that says which it was.
    return HostNumberedText("[catalog text ", number, "]");
}

// Builds a text around a number and keeps it for the rest of the program, so the result can be
// used like a literal: "[catalog text ", 5000 and "]" give "[catalog text 5000]". The same three
// arguments give the same pointer again. Each new text adds an entry that is never removed, so
// this suits a limited range of numbers. Neither before nor after may be null.
CONST_STRPTR HostNumberedText(const char *before, LONG number, const char *after)
{
    // Guards the map, which is shared by all callers. The text is put together before the lock is
    // taken, so the lock covers just the lookup and insertion.
    static std::mutex lock;
    // A std::map does not move its entries when others are added, and none is erased here. That is
    // what keeps pointers returned earlier valid; a container that moves its strings would break
    // them.
    static std::map<std::string, std::string> texts;
    std::string text = before + std::to_string(number) + after;
    std::lock_guard<std::mutex> g(lock);
    // For a text already present, emplace inserts nothing and returns the existing entry, so one
    // line serves both the first call and the repeats.
    return texts.emplace(text, text).first->second.c_str();
}

namespace {

// A socket error of the socket library (BSD numbering) in words.
const char *SocketErrorText(LONG error)
{
    // The numbers are written out because the errno constants of the system this is built on may
    // differ: a refused connection is 61 here but 111 on Linux. The phrases have no full stop
    // because HostProtoErrorText may add " by the proxy" to them.
    switch (error) {
    case 4: return "the call was interrupted";
    case 32: return "the connection broke while sending";
    case 50: return "the network is down";
    case 51: return "the network is unreachable";
    case 53: return "the connection was aborted";
    case 54: return "the connection was reset by the peer";
    case 55: return "no buffer space for the connection";
    case 57: return "the connection is not open";
    case 60: return "the connection timed out";
    case 61: return "connection refused";
    case 64: return "the host is down";
    case 65: return "no route to the host";
    // Null tells the caller that there are no words for this error, and it then shows the number
    // instead.
    default: return nullptr;
    }
}

}  // namespace

// Turns a transfer's result code into a message. Codes from 0x4000 up carry a socket error, with a
// separate range for errors met while talking to a proxy; the codes below are looked up one by
// one. Every code gives some text, so callers need no fallback of their own.
std::string HostProtoErrorText(LONG code)
{
    if (code >= 0x4000) {
        // A network failure with no error number attached. It has to be caught before the
        // subtraction below, which would turn it into error -1.
        if (code == 0x4000)
            return "A network call failed";
        // Socket error n is stored as 0x4001 + n: 0x403E gives 0x3D, which is 61, and so
        // "connection refused". The extra 1 keeps error 0 apart from the bare 0x4000 above.
        LONG error = code - 0x4001;
        // Proxy errors lie 0x800 higher. 0x483E gives 0x83D here, then 61 once the offset is taken
        // off, and reads "connection refused by the proxy". The flag must be worked out before
        // error is reduced, as the distinction is lost afterwards.
        bool proxy = error >= 0x800;
        if (proxy)
            error -= 0x800;
        // Long enough for each message composed below; snprintf would cut a longer one short and
        // still end it with a NUL.
        char text[160];
        // A timeout is handled ahead of the table because its sentence names the side that kept
        // silent: 0x403D speaks of the server and 0x483D of the proxy.
        if (error == 60)
            std::snprintf(text, sizeof text, "the %s did not answer in time", proxy ? "proxy" : "server");
        else if (const char *words = SocketErrorText(error))
            std::snprintf(text, sizeof text, "%s%s", words, proxy ? " by the proxy" : "");
        else
            std::snprintf(text, sizeof text, "A network call failed (error %ld)%s", static_cast<long>(error),
                          proxy ? " talking to the proxy" : "");
        // The return type is std::string, so the characters are copied out before the local array
        // goes away. Returning a plain pointer here would leave the caller with dead memory.
        return text;
    }
    // Reached by all codes below 0x4000, negative ones included, which end in the default case.
    // The labels mix decimal and hexadecimal, so 10 is directly followed by 0x0B; check both
    // notations before adding a code.
    switch (code) {
    case 0:
        return "No error";
    case 4:
        return "The transfer was stopped";
    // One code stands for two causes, and nothing here can tell them apart, so the text names
    // both. The same holds for 0x1A below.
    case 6:
        return "Not enough memory, or a login was asked for and none was given";
    case 8:
        return "The network library could not be opened";
    case 9:
        return "The server's answer was an error status";
    case 10:
        return "Could not connect to the server";
    case 0x0B:
        return "The document was not found (404)";
    // Server and proxy have neighbouring codes for the same failure: 0x0C and 0x0D for a name that
    // does not resolve, 0x12 and 0x13 for a refused login. Keeping the texts apart tells the user
    // which setting to look at.
    case 0x0C:
        return "The server's name could not be resolved";
    case 0x0D:
        return "The proxy's name could not be resolved";
    case 0x12:
        return "The server refused the login (401)";
    case 0x13:
        return "The proxy refused the login (407)";
    case 0x15:
        return "A redirection named no host";
    case 0x1A:
        return "The server's certificate was refused, or it sent no content (204)";
    // Differs from 0x2F in how far the transfer got: here no answer had come at all, there the
    // document was still missing.
    case 0x1B:
        return "The connection closed before the server answered";
    case 0x2F:
        return "The connection closed before the document came";
    case 0x31:
        return "The secure connection could not be set up";
    case 0x38:
        return "The form to be mailed has no content";
    case 0x39:
        return "The mail could not be sent";
    case 0x3A:
        return "The proxy did not open a tunnel";
    case 0x67:
        return "Not enough memory for a reply line";
    case 0x70:
        return "The URL's port, host name or login is not valid";
    case 0x71:
        return "The server sent more before the document than is accepted";
    case 0x72:
        return "The server's reply is malformed (status, length or chunk size)";
    // A code without words still shows its number, so it can be looked up: 200 reads "Error 200"
    // and -5 reads "Error -5". The cast is needed because %ld expects a long, whatever type LONG
    // has on the platform.
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Error %ld", static_cast<long>(code));
        return text;
    }
    }
}
