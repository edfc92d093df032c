// cvhost clip put TEXT / clip get: the other program on the clipboard. Put
// writes TEXT to unit 0 as an IFF FTXT clip; get prints the text of the
// clip on unit 0.
#include "devices/clipboard.h"
#include "dos/dos.h"
#include "tools/commands.h"
#include "utility/utility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A directory of ours alone: made with mode 0700 when missing, refused when
// it is a link, someone else's, or open to others.
bool PrivateDirectory(const std::string &path)
{
    // EEXIST says nothing about what is there, so the lstat below decides. It does not follow a
    // link, and so sees the link itself.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // A directory of ours with a looser mode is tightened, not turned away: 0755 has 055 in the
    // masked bits, so chmod runs, and the directory is refused if that fails.
    return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// Tries the runtime directory first and falls back to the home cache when that is unset, relative
// or not private. The shared .cache just has to exist; the two levels below it must be private.
// out may hold a rejected path when the result is false.
bool UserClipDirectory(std::string &out)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        out = std::string(runtime) + "/corvane-clips";
        if (PrivateDirectory(out))
            return true;
    }
    const char *home = std::getenv("HOME");
    if (!home || *home != '/')
        return false;
    std::string cache = std::string(home) + "/.cache";
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    out = cache + "/corvane/clips";
    return PrivateDirectory(cache + "/corvane") && PrivateDirectory(out);
}

// One clipboard session: the port, the request and the open device live as long as the object. Do,
// Read, Skip and Finish use the request unchecked, so Open() must have returned true before they
// are called.
class ClipRequest {
public:
    ClipRequest()
    {
        port_ = static_cast<MsgPort *>(AllocSysObject(ASOT_PORT, nullptr));
        if (port_)
            req_ = static_cast<IOClipReq *>(
                AllocSysObjectTags(ASOT_IOREQUEST, ASOIOR_Size, sizeof(IOClipReq), ASOIOR_ReplyPort, port_));
        open_ = req_ && OpenDevice(CLIPBOARDNAME, PRIMARY_CLIP, reinterpret_cast<IORequest *>(req_), 0) == 0;
        // Offset and clip ID 0 start a new session. The device then advances the offset with each
        // transfer, so successive calls to Do continue where the last one ended.
        if (req_) {
            req_->io_Offset = 0;
            req_->io_ClipID = 0;
        }
    }
    ~ClipRequest()
    {
        // The device is closed while its request still exists, and the port goes last because the
        // request replies to it.
        if (open_)
            CloseDevice(reinterpret_cast<IORequest *>(req_));
        FreeSysObject(ASOT_IOREQUEST, req_);
        FreeSysObject(ASOT_PORT, port_);
    }
    bool Open() const { return open_; }
    bool Do(UWORD command, void *data, ULONG length)
    {
        req_->io_Command = command;
        req_->io_Data = static_cast<STRPTR>(data);
        req_->io_Length = length;
        return DoIO(reinterpret_cast<IORequest *>(req_)) == 0;
    }
    // A failed read gives 0, just like the end of the clip, so callers need to compare the count
    // with what they asked for.
    ULONG Read(void *data, ULONG length) { return Do(CMD_READ, data, length) ? req_->io_Actual : 0; }
    // Reads on to the end, which is what ends the read session.
    void Finish()
    {
        char sink[256];
        while (Read(sink, sizeof sink) == sizeof sink) {
        }
    }
    void Skip(ULONG bytes) { req_->io_Offset += bytes; }

private:
    MsgPort *port_ = nullptr;
    IOClipReq *req_ = nullptr;
    bool open_ = false;
};

// IFF numbers are big-endian; shifting gives that order on any host.
void PutWord(unsigned char *at, ULONG value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// Each byte is widened before the shift, since a first byte of 0x80 or more would not fit a signed
// int when shifted by 24.
ULONG GetWord(const unsigned char *at)
{
    return (ULONG{at[0]} << 24) | (ULONG{at[1]} << 16) | (ULONG{at[2]} << 8) | ULONG{at[3]};
}

int Put(const char *text)
{
    size_t n = std::strlen(text);
    // The limit keeps n + 13, the sum used for the FORM size, within 31 bits.
    if (n > 0x7FFFFFF0u) {
        std::fprintf(stderr, "cvhost clip: text too long\n");
        return 1;
    }
    ClipRequest clip;
    if (!clip.Open()) {
        std::fprintf(stderr, "cvhost clip: cannot open the clipboard\n");
        return 1;
    }
    unsigned char head[20];
    std::memcpy(head, "FORM", 4);
    // The FORM size counts what follows its own field: 4 for FTXT, 8 for the CHRS header, and the
    // text rounded up to even. For 5 bytes it is 18 & ~1 = 18, for 4 bytes 17 & ~1 = 16. The CHRS
    // size below stays the unpadded length.
    PutWord(head + 4, static_cast<ULONG>((n + 13) & ~size_t{1}));
    std::memcpy(head + 8, "FTXTCHRS", 8);
    PutWord(head + 16, static_cast<ULONG>(n));
    unsigned char pad = 0;
    // The writes must run in this order, as each lands behind the one before. The first failure
    // skips the rest, including the CMD_UPDATE that completes the clip.
    bool ok = clip.Do(CMD_WRITE, head, sizeof head) && clip.Do(CMD_WRITE, const_cast<char *>(text), static_cast<ULONG>(n)) &&
              (n % 2 == 0 || clip.Do(CMD_WRITE, &pad, 1)) && clip.Do(CMD_UPDATE, nullptr, 0);
    if (!ok) {
        std::fprintf(stderr, "cvhost clip: writing the clip failed\n");
        return 1;
    }
    return 0;
}

int Get()
{
    ClipRequest clip;
    if (!clip.Open()) {
        std::fprintf(stderr, "cvhost clip: cannot open the clipboard\n");
        return 1;
    }
    unsigned char head[12];
    if (clip.Read(head, sizeof head) != sizeof head || std::memcmp(head, "FORM", 4) != 0 ||
        std::memcmp(head + 8, "FTXT", 4) != 0) {
        // The read session has to be ended on this path too, not just after a successful read.
        clip.Finish();
        std::fprintf(stderr, "cvhost clip: the clip holds no text\n");
        return 1;
    }
    // The text of several CHRS chunks is joined in clip order, and nothing is printed until
    // reading has ended.
    std::string text;
    for (;;) {
        unsigned char chunk[8];
        if (clip.Read(chunk, sizeof chunk) != sizeof chunk)
            break;
        ULONG size = GetWord(chunk + 4);
        ULONG padded = size + (size & 1);
        if (std::memcmp(chunk, "CHRS", 4) != 0) {
            clip.Skip(padded);
            continue;
        }
        // The size is the other program's word: read what is there, in
        // pieces, rather than trusting it for one allocation.
        char piece[4096];
        ULONG left = padded;
        while (left > 0) {
            // A padded size of 5000 is read as 4096 and then 904 bytes.
            ULONG want = left < sizeof piece ? left : sizeof piece;
            ULONG got = clip.Read(piece, want);
            // Zero bytes are dropped, which also removes the pad byte Put writes after an odd
            // length. At the size limit the text stops growing, but the reading goes on.
            for (ULONG i = 0; i < got && text.size() < size_t{0x7FFFFFFF}; ++i) {
                if (piece[i] != 0)
                    text += piece[i];
            }
            left -= got;
            if (got < want)
                break;
        }
        // Something left over means the clip ended inside this chunk, so no further header can
        // follow; the text read so far is still printed.
        if (left > 0)
            break;
    }
    clip.Finish();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

// An existing CLIPS: assign wins, then CV_CLIPS, and the user's own directory comes last. If that
// cannot be had either, CLIPS: is left unassigned.
void UseSharedClipDirectory()
{
    char path[PATH_MAX];
    // The lookup is just a probe, so the caller's IoErr is put back whatever it does.
    LONG savedError = IoErr();
    bool assigned = DosPathToHost("CLIPS:", path, sizeof path);
    SetIoErr(savedError);
    const char *env = std::getenv("CV_CLIPS");
    if (assigned || (env && *env))
        return;
    std::string dir;
    if (UserClipDirectory(dir))
        SetAssign("CLIPS", dir.c_str());
}

namespace {

int ClipUsage(FILE *out)
{
    std::fprintf(out, "usage: cvhost clip put TEXT | clip get\n"
                      "\n"
                      "Puts TEXT on the clipboard (unit 0, an IFF FTXT clip) or prints the text of the clip.\n"
                      "Clips are files in $CV_CLIPS when it is set (the folder is made when missing), else in\n"
                      "$XDG_RUNTIME_DIR/corvane-clips or ~/.cache/corvane/clips.\n");
    // Help that was asked for is a success; the same text on standard error goes with a usage
    // error.
    return out == stdout ? 0 : 2;
}

// The folder CV_CLIPS names is the clipboard's, made when missing: a folder
// that cannot be made is an error, not a reason to put the clip elsewhere.
bool NamedClipFolderReady(std::string *folder)
{
    char path[PATH_MAX];
    LONG savedError = IoErr();
    bool assigned = DosPathToHost("CLIPS:", path, sizeof path);
    SetIoErr(savedError);
    const char *env = std::getenv("CV_CLIPS");
    // folder stays empty here, which tells ClipCommand that CV_CLIPS did not choose the place.
    if (assigned || !env || !*env)
        return true;
    *folder = env;
    struct stat st;
    // mkdir makes just the last part of the path, so a missing parent is an error. EEXIST may also
    // mean a plain file, which the stat below catches; unlike PrivateDirectory, it accepts a link
    // to a folder.
    if (mkdir(env, 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cvhost clip: cannot make the clip folder %s: %s\n", env, std::strerror(errno));
        return false;
    }
    if (stat(env, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "cvhost clip: the clip folder %s is not a folder\n", env);
        return false;
    }
    SetAssign("CLIPS", env);
    return true;
}

}  // namespace

int ClipCommand(CVHostBase *, int argc, char **argv)
{
    if (argc == 1 && (std::strcmp(argv[0], "-h") == 0 || std::strcmp(argv[0], "--help") == 0))
        return ClipUsage(stdout);
    // TEXT is taken as it is, even with a leading dash: "clip put -h" puts "-h" on the clipboard.
    bool put = argc == 2 && std::strcmp(argv[0], "put") == 0;
    bool get = argc == 1 && std::strcmp(argv[0], "get") == 0;
    if (!put && !get) {
        if (argc > 0 && argv[0][0] == '-')
            std::fprintf(stderr, "cvhost clip: unknown option %s\n", argv[0]);
        return ClipUsage(stderr);
    }
    std::string folder;
    if (!NamedClipFolderReady(&folder))
        return 1;
    // After a CV_CLIPS folder has been assigned, this finds CLIPS: in place and returns. Both
    // steps come before Put or Get opens the clipboard.
    UseSharedClipDirectory();
    int status = put ? Put(argv[1]) : Get();
    if (status != 0 && !folder.empty())
        std::fprintf(stderr, "cvhost clip: (the clip folder is %s)\n", folder.c_str());
    return status;
}
