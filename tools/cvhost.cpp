// cvhost: the reference host on the command line. It opens the components
// by file name, as the browser does, and drives them for one job.
#include "intuition/answers.h"
#include "host/host.h"
#include "tools/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns one command line into one job: requester answers are taken out of the arguments, a host is
// set up, the named command runs on it, and its status becomes the exit status. The library folder
// is set before anything else, since AvailableProtocols looks for handler files there and the
// usage text prints what it finds. Help and the protocol list return before a host exists. The
// other commands share one CVHostBase, which is detached and destroyed after they return. The
// table below fixes which schemes are looked for and the order they are listed in.
const char *const kSchemes[] = {"https", "http", "ftp", "gopher", "mailto"};

}  // namespace

// Tests for a file named after the scheme, such as https.protocol, in the library folder. Call it
// after SetLibraryPath, as main does.
std::vector<std::string> AvailableProtocols()
{
    std::vector<std::string> found;
    for (const char *scheme : kSchemes) {
        std::string path = std::string(GetLibraryPath()) + "/" + scheme + ".protocol";
        // Opening the file for reading proves that it is there and readable, not that the library
        // in it will load. FetchOne can therefore still fail to open a handler listed here.
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            found.push_back(scheme);
        }
    }
    return found;
}

// Builds a list for messages: {"http", "ftp"} gives "http, ftp", and an empty list gives "none".
// FetchOne uses it too, to name the handlers when a URL's scheme has none.
std::string Joined(const std::vector<std::string> &items)
{
    std::string s;
    for (const std::string &i : items)
        s += (s.empty() ? "" : ", ") + i;
    return s.empty() ? "none" : s;
}

// The stream decides the exit status: help that was asked for goes to stdout and returns 0, while
// a wrong command line goes to stderr and returns 2. Callers can return the result directly.
int Usage(FILE *out)
{
    // The string Joined returns is a temporary that lives until the end of this whole call, so its
    // c_str() stays valid while the text is printed.
    std::fprintf(out,
                 "usage: cvhost COMMAND [ARGS]   (cvhost COMMAND -h: that command's options)\n"
                 "\n"
                 "  fetch [-i] [-s] [-o FILE] [--raw] [--proxy RULES] [--resume OFFSET] [--cacert FILE]\n"
                 "        [--login USER:PASSWORD] [--mail-password] URL\n"
                 "                        fetch a document through its protocol handler\n"
                 "  decode IMAGE [--screen argb32|rgb24|rgb16|rgb15|pal8|pal8-planar] [--size WxH] [--dither] -o OUTDIR\n"
                 "                        decode an image through pixelgate.module into PNG frames\n"
                 "  mail MAILTO-URL [--smtp SERVER] [--from ADDRESS] ...   compose and send a mail\n"
                 "  clip put TEXT | clip get\n"
                 "                        put text on the clipboard (unit 0) or print its text\n"
                 "  match PATTERN TEXT... tell for each text whether the pattern matches it\n"
                 "  prefs dump [--diff]   print the preferences the host starts with (--diff: only those\n"
                 "                        that differ from the defaults), as offset name value\n"
                 "  prefs save            write them to the preferences file ($CV_PREFS, else\n"
                 "                        $XDG_CONFIG_HOME/corvane/prefs.txt)\n"
                 "  prefs apply           load the saved preferences into the preferences window, apply\n"
                 "                        with no edit and print the change mask\n"
                 "  prefs set FIELD=VALUE ... --apply   operate each field's gadget (FIELD: a name of\n"
                 "                        prefs dump or +OFFSET), apply, print the mask and the changes\n"
                 "  protocols             list the protocol handlers this build can open\n"
                 "  show demo -o FILE.png draw a demonstration window of the toolkit into a PNG\n"
                 "  show fonts -o FILE.png  every listed font in plain, bold and italic\n"
                 "  show widgets -o FILE.png  the toolkit's value gadgets in one window\n"
                 "  show prefs -o DIR     the preferences window, one PNG per page-tree row (DIR/01.png ...)\n"
                 "  show prefs-mime -o FILE.png  the MIME types page over /etc/mime.types and two plugins\n"
                 "  show sliders -o FILE.png  the preferences editor's numeric classes at their edge values\n"
                 "  show prefs-fonts -o FILE.png  the fonts page: three sets, the first open at its size 3\n"
                 "  show prefs-cacerts -o FILE.png  the CA certificate page of AmiSSL:certs, a row selected\n"
                 "  show textfield[-wrapped|-selection|-scrolled|-empty|-narrow] -o FILE.png  a text field\n"
                 "  show lists -o FILE.png  lists, a tree, pop-ups and a pen (a file pop-up takes an --answer)\n"
                 "  show request          a message requester, answered on standard input\n"
                 "\n"
                 "  --answer TEXT         (repeatable, any command) what the requesters choose, in order:\n"
                 "                        a path, a font such as Times/13, a gadget's number or text;\n"
                 "                        an empty TEXT cancels\n"
                 "\n"
                 "protocol handlers built: %s\n",
                 Joined(AvailableProtocols()).c_str());
    return out == stdout ? 0 : 2;
}

// Gives the commands one form for a wrong option. The constant 2 lets a parser report and leave in
// one statement, and keeps usage errors apart from the 1 used for failed work.
int CommandUsageError(const char *command, const std::string &what)
{
    std::fprintf(stderr, "cvhost %s: %s (cvhost %s -h shows the options)\n", command, what.c_str(), command);
    return 2;
}

int main(int argc, char **argv)
{
    const char *libs = std::getenv("CV_LIBS");
    // An empty CV_LIBS counts as unset and falls back to the folder chosen at build time.
    SetLibraryPath(libs && *libs ? libs : CV_DEFAULT_LIB_DIR);
    // The answers requesters take, in order; what is left for message
    // requesters comes from standard input.
    std::vector<char *> rest{argv[0]};
    // Takes --answer and its text out wherever they stand, so a command parser does not see them.
    // For "cvhost show lists --answer Times/13 -o a.png" the answer is queued and rest keeps five
    // words, which makes argc 5.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--answer") == 0) {
            if (i + 1 >= argc)
                return Usage(stderr);
            // An empty text is queued as a cancel, not as an empty answer.
            if (*argv[++i])
                ScriptedAnswerPush(std::string(argv[i]));
            else
                ScriptedAnswerPushCancel();
            continue;
        }
        rest.push_back(argv[i]);
    }
    // Keeps the usual argv form, with a null pointer after the last word that argc does not count.
    // argv points into rest from here on, so rest must not grow afterwards.
    rest.push_back(nullptr);
    argc = int(rest.size()) - 1;
    argv = rest.data();
    ScriptedAnswersSetConsole(stdin, stdout);
    if (argc < 2)
        return Usage(stdout);
    std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help")
        return Usage(stdout);
    // Handled before HostCreate because it needs the library folder and nothing of the host.
    if (command == "protocols") {
        for (const std::string &p : AvailableProtocols())
            std::printf("%s\n", p.c_str());
        return 0;
    }


    // From here on a host exists, so later paths must reach the detach and destroy calls at the
    // end instead of returning early.
    CVHostBase *host = HostCreate();
    if (!host) {
        std::fprintf(stderr, "cvhost: out of memory\n");
        return 1;
    }
    HostAttachTask(host);
    UseSharedClipDirectory();
    // --answer TEXT, anywhere after the command, answers the next requester
    // (a file's path, a gadget's number or text; an empty TEXT cancels), in
    // the order given.
    std::vector<char *> args = {argv[0], argv[1]};
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
            std::string text = argv[++i];
            if (text.empty())
                ScriptedAnswerPushCancel();
            else
                ScriptedAnswerPush(text);
        } else {
            args.push_back(argv[i]);
        }
    }
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    int status;
    if (command == "fetch")
        status = FetchCommand(host, argc - 2, argv + 2);
    else if (command == "decode")
        status = DecodeCommand(host, argc - 2, argv + 2);
    else if (command == "mail")
        status = MailCommand(host, argc - 2, argv + 2);
    else if (command == "show")
        status = ShowCommand(host, argc - 2, argv + 2);
    else if (command == "clip")
        status = ClipCommand(host, argc - 2, argv + 2);
    else if (command == "match")
        status = MatchCommand(host, argc - 2, argv + 2);
    else if (command == "prefs")
        status = PrefsCommand(host, argc - 2, argv + 2);
    else {
        // An unknown command sets the status and falls through, so the host is still released
        // before main returns 2.
        std::fprintf(stderr, "cvhost: unknown command \"%s\"\n", command.c_str());
        status = Usage(stderr);
    }
    // Undoes the setup in reverse: the task is detached while the host it was attached to still
    // exists.
    HostDetachTask();
    HostDestroy(host);
    return status;
}
