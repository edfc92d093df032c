// Inside codecs/jpeg.codec: the per-opener instance with the decode state,
// and the adapters that fit libjpeg to the system (stream source, error
// manager, memory manager with its temporary-file backing store, and the
// installer of the vector-unit routines).
#pragma once

#include "codecs/jpeg/jpeg_vector.h"
#include "interfaces/codec.h"

#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>
}

// Host options the codec reads.
enum : ULONG {
    JPEG_OPTION_MEMORY_KB = 56,       // libjpeg's working memory in KB; 0: the default below
    JPEG_OPTION_PROGRESSIVE = 59,     // nonzero: redisplay multi-scan files as the scans arrive
    JPEG_OPTION_TEMP_LIMIT_KB = 156,  // cap of the bytes written to temporary files, KB; 0: the default
};

constexpr long JPEG_DEFAULT_MEMORY = 1000000;
constexpr UQUAD JPEG_DEFAULT_TEMP_LIMIT = 256ull * 1024 * 1024;
// Beyond this many scans a file is refused, whatever it holds.
constexpr int JPEG_MAX_SCANS = 1000;
// The size of the name of a temporary file, NUL included.
constexpr ULONG JPEG_TEMP_NAME_SIZE = 64;
constexpr int JPEG_TEMP_PROBES = 10;
constexpr LONG JPEG_SOURCE_BUFFER = 4096;
constexpr LONG JPEG_SHORT_READ = 2048;

struct JpegBase;
struct JpegMemory;

struct JpegErrorMgr {
    jpeg_error_mgr Pub;
    jmp_buf Jump;
};

struct JpegDecode {
    DecodeState State;
    ULONG Dither;     // CVImage +0x7C
    LONG UseAltiVec;  // the vector-unit switch of this decode
    const JpegVectorRoutines *Routines;
    int16_t *IdctTables;  // MAX_COMPONENTS x 64, 16-byte aligned, from the image pool

    jpeg_decompress_struct Cinfo;
    JpegErrorMgr Err;
    jpeg_progress_mgr Progress;
    BOOL Created;

    // Bounds of the work a file may cause.
    UQUAD TempLimit;
    UQUAD TempWritten;

    CodecScale Scale;
    ULONG Depth;
    BitMap *Bitmap;
    RastPort Rp;
    RastPort TempRp;
    // Freed by the driver after the decode, also after libjpeg unwound.
    UBYTE *RowBuffer;
    DitherState *DitherRec;
    JSAMPARRAY Sample;
    // Byte offsets of the source pixel of every output column (3 x source
    // column), from the image pool; built once the output size is known.
    ULONG *ColumnMap;
    // Set while libjpeg produces a source row the scaling drops: the colour
    // converter may leave it unconverted.
    BOOL DropRow;
};

// The opener's instance: one decode per open.
struct JpegBase {
    Library Lib;
    CVHostBase *HostBase;
    IHost *IHost_;
    IGraphics *IGraphics_;
    IUtility *IUtility_;
    IPixelgate *IPixelgate_;
    CodecStream *Stream;
    Object *ImageObject;
    LONG ShortRead;  // the last fill of the source delivered less than JPEG_SHORT_READ bytes
    JpegDecode Decode;
};

inline JpegBase *JpegBaseOf(j_common_ptr cinfo) { return static_cast<JpegBase *>(cinfo->client_data); }
inline JpegBase *JpegBaseOf(j_decompress_ptr cinfo) { return static_cast<JpegBase *>(cinfo->client_data); }

// Error manager: never prints, unwinds to the driver's jump buffer.
jpeg_error_mgr *JPEG_InitErrorManager(jpeg_error_mgr *err);
// The data source over the codec's stream.
void JPEG_StreamSource(j_decompress_ptr cinfo);
// Our memory manager over cinfo->mem, right after the decompressor is made.
void JPEG_InstallMemory(j_decompress_ptr cinfo);
// The vector-unit routines into libjpeg's method pointers; after
// jpeg_start_decompress (single pass) and after every jpeg_start_output.
void JPEG_InstallVectorRoutines(j_decompress_ptr cinfo);
