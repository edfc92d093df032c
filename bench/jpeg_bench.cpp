// JPEG decode speed against djpeg -dct fast: a 3000x2000 baseline and a
// progressive file, decoded by jpeg.codec through pixelgate onto a 32-bit
// screen with 4096-byte reads, against djpeg writing to /dev/null. Prints
// one ratio per case with its budget: baseline and progressive at most 1.5
// times djpeg, a half-size decode at most 1.2 times the unscaled djpeg, a
// 1 MB memory limit at most 3 times the unlimited decode. Each time is the
// best of three runs.
#include "host/image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// ReadChunk casts the CodecStream pointer back to this struct, so Base must remain the first
// member.
struct ChunkStream {
    CodecStream Base;
    const std::vector<UBYTE> *Data;
    size_t Pos;
};

// Hands out at most 4096 bytes a call, however much is asked for: a request for 10000 gets 4096,
// and the caller has to come back for the rest. At the end of the data it returns 0.
LONG ReadChunk(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<ChunkStream *>(stream);
    size_t n = std::min({size_t(length), size_t(4096), s->Data->size() - s->Pos});
    std::memcpy(buffer, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return LONG(n);
}

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// A photograph-like picture: gradients, texture and edges.
void WritePicture(const std::string &path, int w, int h)
{
    std::ofstream f(path, std::ios::binary);
    // A binary PPM header: three bytes per pixel follow, with 255 as the highest value.
    f << "P6\n" << w << " " << h << "\n255\n";
    std::vector<unsigned char> row(size_t(w) * 3);
    uint32_t x32 = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            x32 = x32 * 1103515245u + 12345u;
            // The noise, 0 to 15, comes from the upper half of the generator's value, because the
            // low bits of such a generator repeat after a short period.
            int noise = int((x32 >> 16) & 15);
            // The mask wraps instead of clamping, which adds hard edges. At the right edge of a
            // 3000-wide picture the gradient is 254, and with noise 15 and a bright tile's 40 the
            // sum 309 becomes 53.
            row[3 * x] = (unsigned char)((x * 255 / w + noise + ((x / 40 + y / 30) % 2) * 40) & 255);
            row[3 * x + 1] = (unsigned char)((y * 255 / h + noise) & 255);
            row[3 * x + 2] = (unsigned char)(((x ^ y) / 3 + noise) & 255);
        }
        f.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
    }
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> ReadAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// The time covers the shell, the start of the process and reading the file as well as the decode.
// A failed run is reported on stderr, but its time is still returned.
double TimeDjpeg(const std::string &file)
{
    std::string cmd = "djpeg -dct fast -pnm '" + file + "' > /dev/null";
    auto t = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "djpeg failed\n");
    return Seconds(t);
}

// Sets the memory limit anew on each call, so a limited run does not affect the ones after it.
// Only the decode call is timed.
double TimeCodec(CVHostBase *host, IPixelgate *pg, const std::vector<UBYTE> &file, UWORD width, IPTR memoryKB)
{
    HostSetOption(host, 56, memoryKB);
    Screen *screen = CreateScreen(SCREENKIND_ARGB32, 640, 480);
    HostSetImageScreen(host, screen);
    Object *obj = NewHostImage(host, screen, width);
    ChunkStream s{{ReadChunk}, &file, 0};
    auto t = std::chrono::steady_clock::now();
    LONG status = pg->PG_DecodeImage(pg, &s.Base, obj, CODEC_JPEG);
    double secs = Seconds(t);
    if (status != 0)
        std::fprintf(stderr, "decode status %ld\n", long(status));
    DisposeObject(obj);
    DeleteScreen(screen);
    return secs;
}

// A ratio equal to the budget still passes. The verdict is only printed and does not change the
// exit code.
void Report(const char *what, double ratio, double budget)
{
    std::printf("%-44s %6.2f  (budget %.1f) %s\n", what, ratio, budget, ratio <= budget ? "ok" : "OVER");
}

}  // namespace

int main()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array. dir
    // points into it.
    char dirTemplate[] = "/tmp/jpeg-bench-XXXXXX";
    const char *dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string ppm = std::string(dir) + "/picture.ppm";
    std::string base = std::string(dir) + "/baseline.jpg", prog = std::string(dir) + "/progressive.jpg";
    std::printf("building the files...\n");
    WritePicture(ppm, 3000, 2000);
    // The second cjpeg only runs if the first one succeeded.
    if (std::system(("cjpeg -quality 85 '" + ppm + "' > '" + base + "'").c_str()) != 0 ||
        std::system(("cjpeg -quality 85 -progressive '" + ppm + "' > '" + prog + "'").c_str()) != 0) {
        std::fprintf(stderr, "cjpeg failed (libjpeg-turbo-progs)\n");
        return 1;
    }
    std::vector<UBYTE> baseline = ReadAll(base), progressive = ReadAll(prog);

    SetLibraryPath(CV_BENCH_LIB_DIR);
    CVHostBase *host = HostCreate();
    HostAttachTask(host);
    SetAssign("T", dir);
    Library *lib = OpenLibrary(PIXELGATE_NAME, PIXELGATE_LIBRARY_VERSION);
    IPixelgate *pg = lib ? GetInterfaceAs<IPixelgate>(lib, "main", 1) : nullptr;
    if (!pg) {
        std::fprintf(stderr, "cannot open %s\n", PIXELGATE_NAME);
        return 1;
    }
    const IPTR unlimited = 1024 * 1024;  // KB: 1 GB
    // Each time is the best of three, after one decode that loads the
    // libraries, so that other work on the machine counts less.
    auto best = [](auto f) {
        // One call here and two in the loop make the three runs, and the smallest time is
        // returned.
        double t = f();
        for (int i = 0; i < 2; ++i)
            t = std::min(t, f());
        return t;
    };
    // The warm-up decode, whose time is thrown away.
    TimeCodec(host, pg, baseline, 64, unlimited);
    double djBase = best([&] { return TimeDjpeg(base); });
    double djProg = best([&] { return TimeDjpeg(prog); });
    double cBase = best([&] { return TimeCodec(host, pg, baseline, CVIMAGE_SIZE_NOT_GIVEN, unlimited); });
    double cProg = best([&] { return TimeCodec(host, pg, progressive, CVIMAGE_SIZE_NOT_GIVEN, unlimited); });
    // 1500 is half the picture's width of 3000.
    double cHalf = best([&] { return TimeCodec(host, pg, baseline, 1500, unlimited); });
    // The limit is in KB, so 1024 is 1 MB.
    double cLimited = best([&] { return TimeCodec(host, pg, progressive, CVIMAGE_SIZE_NOT_GIVEN, 1024); });
    std::printf("djpeg: baseline %.3f s, progressive %.3f s\n", djBase, djProg);
    std::printf("codec: baseline %.3f s, progressive %.3f s, half %.3f s, progressive at 1 MB %.3f s\n", cBase, cProg,
                cHalf, cLimited);
    Report("baseline 3000x2000 / djpeg", cBase / djBase, 1.5);
    Report("progressive 3000x2000 / djpeg", cProg / djProg, 1.5);
    // Set against djpeg's full-size time, so the codec has to gain from decoding to a smaller size
    // to stay within 1.2.
    Report("baseline at half size / djpeg unscaled", cHalf / djBase, 1.2);
    // Both times are the codec's own, so djpeg's speed plays no part in this ratio.
    Report("progressive at 1 MB / unlimited", cLimited / cProg, 3.0);

    DropInterface(reinterpret_cast<Interface *>(pg));
    CloseLibrary(lib);
    HostDetachTask();
    HostDestroy(host);
    // rmdir only removes an empty directory, so the three files go first.
    unlink(ppm.c_str());
    unlink(base.c_str());
    unlink(prog.c_str());
    rmdir(dir);
    return 0;
}
