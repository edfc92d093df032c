// libjpeg's adapters: the data source over the codec stream, the error
// manager that unwinds to the driver, and a complete memory manager whose
// virtual arrays are realised under the memory limit and swapped to a
// temporary file beyond it.
#include "codecs/jpeg/jpeg_internal.h"

#include "interfaces/prefs.h"
#include "support/cvsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// ---------------------------------------------------------------- error manager

namespace {

// Every ERREXIT in this codec ends here. The cast works because Pub is the first member of
// JpegErrorMgr. The driver must have filled Jump with setjmp in a frame that is still active. The
// jump skips the rest of every function in between, so memory and files must be reachable from the
// pools or the instance, not only from local variables.
[[noreturn]] void JPEG_ErrorExit(j_common_ptr cinfo)
{
    JpegErrorMgr *err = reinterpret_cast<JpegErrorMgr *>(cinfo->err);
    longjmp(err->Jump, 1);
}

// Warnings and traces are dropped without being counted. libjpeg's standard handler is the one
// that raises num_warnings, so a zero count here does not show that the data was intact.
void JPEG_EmitMessage(j_common_ptr, int) {}
void JPEG_OutputMessage(j_common_ptr) {}
void JPEG_FormatMessage(j_common_ptr, char *buffer)
{
    if (buffer)
        buffer[0] = 0;
}
void JPEG_ResetErrorMgr(j_common_ptr cinfo)
{
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

}  // namespace

jpeg_error_mgr *JPEG_InitErrorManager(jpeg_error_mgr *err)
{
    // This clears the public part only. Jump lies beyond it and has to be set by the caller.
    std::memset(err, 0, sizeof *err);
    err->error_exit = JPEG_ErrorExit;
    err->emit_message = JPEG_EmitMessage;
    err->output_message = JPEG_OutputMessage;
    err->format_message = JPEG_FormatMessage;
    err->reset_error_mgr = JPEG_ResetErrorMgr;
    err->trace_level = 0;
    err->num_warnings = 0;
    err->msg_code = 0;
    err->jpeg_message_table = nullptr;
    err->last_jpeg_message = static_cast<int>(JMSG_LASTMSGCODE) - 1;
    err->addon_message_table = nullptr;
    err->first_addon_message = 0;
    err->last_addon_message = 0;
    return err;
}

// ---------------------------------------------------------------- data source

namespace {

// Pub must stay first: libjpeg holds a pointer to it in cinfo->src, and the callbacks cast that
// pointer back to the whole record.
struct JpegSource {
    jpeg_source_mgr Pub;
    JOCTET *Buffer;
    boolean StartOfFile;
};

void SourceInit(j_decompress_ptr cinfo) { reinterpret_cast<JpegSource *>(cinfo->src)->StartOfFile = TRUE; }

// Returns only with at least one byte in the buffer. It never asks libjpeg to suspend, and an
// ended or failed stream leaves through the error manager instead of being given an artificial
// end-of-image marker.
boolean SourceFill(j_decompress_ptr cinfo)
{
    JpegSource *src = reinterpret_cast<JpegSource *>(cinfo->src);
    JpegBase *jb = JpegBaseOf(cinfo);
    LONG n = jb->Stream->Read(jb->Stream, src->Buffer, JPEG_SOURCE_BUFFER);
    // A negative result from a failed read also counts as short. The flag is only ever set here,
    // never cleared.
    if (n < JPEG_SHORT_READ)
        jb->ShortRead = 1;
    if (n <= 0)
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A stream that claims more than it was asked for cannot have written it
    // into our buffer.
    if (n > JPEG_SOURCE_BUFFER)
        n = JPEG_SOURCE_BUFFER;
    src->StartOfFile = FALSE;
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

// Skips by reading, since the source uses nothing but the stream's Read. With 100 bytes buffered
// and 5000 to skip, 4900 remain after the first round and 804 after a full 4096-byte fill; the
// next fill then covers them. The loop must end, because SourceFill delivers at least one byte or
// does not return.
void SourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        SourceFill(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void SourceTerm(j_decompress_ptr) {}

}  // namespace

void JPEG_StreamSource(j_decompress_ptr cinfo)
{
    // The record and its buffer come from the permanent pool, so they outlive the image pool. A
    // repeated call reuses them.
    if (!cinfo->src) {
        auto *src = static_cast<JpegSource *>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
        src->Buffer = static_cast<JOCTET *>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                       JPOOL_PERMANENT, JPEG_SOURCE_BUFFER));
        cinfo->src = &src->Pub;
    }
    JpegSource *src = reinterpret_cast<JpegSource *>(cinfo->src);
    src->Pub.init_source = SourceInit;
    src->Pub.fill_input_buffer = SourceFill;
    src->Pub.skip_input_data = SourceSkip;
    src->Pub.resync_to_restart = jpeg_resync_to_restart;
    src->Pub.term_source = SourceTerm;
    // An empty buffer makes libjpeg call SourceFill at its first read; anything left from earlier
    // use is dropped.
    src->Pub.bytes_in_buffer = 0;
    src->Pub.next_input_byte = nullptr;
    src->StartOfFile = TRUE;
}

// ---------------------------------------------------------------- memory manager

namespace {

// Every block starts with this header; the caller's part is 16-byte aligned.
struct JpegBlock {
    JpegBlock *Next;
    size_t Size;  // the whole allocation, header included
};
// A fixed 16 rather than sizeof, so that the caller's part keeps the block's 16-byte alignment
// even where the pointers are smaller.
constexpr size_t kBlockHeader = 16;
static_assert(sizeof(JpegBlock) <= kBlockHeader);

// Name is the system's path, used in messages; HostPath is the one that is opened and later
// unlinked.
struct JpegTempFile {
    int Fd;  // -1: none
    char Name[JPEG_TEMP_NAME_SIZE];
    char HostPath[512];
};

// One virtual array, of sample rows or of coefficient block rows: its
// window of RowsInMem rows lies in one contiguous block of memory.
struct JpegVirtual {
    JpegVirtual *Next;
    JSAMPARRAY SampleRows;  // the window as libjpeg sees it (one of the two)
    JBLOCKARRAY BlockRows;
    UBYTE *Memory;
    size_t RowBytes;   // in memory and in the file
    size_t DataBytes;  // of a row that libjpeg asked for (zeroed when pre_zero)
    // The window holds rows CurStartRow up to CurStartRow + RowsInMem. Rows below FirstUndefRow
    // have been handed out for writing at least once; those from it on have no content yet, in
    // memory or in the file.
    JDIMENSION RowsInArray, MaxAccess, RowsInMem, CurStartRow, FirstUndefRow;
    boolean PreZero, Dirty, IsBlocks;
    // Null while the whole array is in memory.
    JpegTempFile *File;
};

}  // namespace

// jpeglib.h declares this and the next type at global scope without defining them. Both hold just
// a JpegVirtual, so one request function can serve both and cast the result.
struct jvirt_sarray_control {
    JpegVirtual V;
};
struct jvirt_barray_control {
    JpegVirtual V;
};

// Pub must stay first, because MemOf casts cinfo->mem to this record.
struct JpegMemory {
    jpeg_memory_mgr Pub;
    jpeg_memory_mgr *Library;  // libjpeg's own: it holds what was allocated before ours took over
    JpegBlock *Pools[JPOOL_NUMPOOLS];
    JpegVirtual *Virtuals;
    // Bytes of all live pool blocks, headers included. This record and the blocks of Library are
    // not counted.
    size_t TotalAllocated;
};

namespace {

inline JpegMemory *MemOf(j_common_ptr cinfo) { return reinterpret_cast<JpegMemory *>(cinfo->mem); }

// The largest request still fits a ULONG after rounding and the header: 0x7FFFFFE0 plus 16 gives
// 0x7FFFFFF0.
constexpr size_t kMaxRequest = 0x7FFFFFF0u - kBlockHeader;

// Serves small and large requests alike: each gets its own block, linked at the head of its pool
// and freed only with that pool. The contents are not cleared. Failure does not return, so callers
// need no null check.
void *MemAlloc(j_common_ptr cinfo, int pool, size_t size)
{
    JpegMemory *m = MemOf(cinfo);
    if (pool < 0 || pool >= JPOOL_NUMPOOLS)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    if (size > kMaxRequest || size > static_cast<size_t>(m->Pub.max_alloc_chunk))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    // A request of 20 bytes is rounded to 32 and takes 48 with the header.
    size_t total = kBlockHeader + ((size + 15) & ~size_t(15));
    auto *block = static_cast<JpegBlock *>(AllocVecTags(static_cast<ULONG>(total), AVT_Alignment, 16));
    if (!block)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    block->Next = m->Pools[pool];
    block->Size = total;
    m->Pools[pool] = block;
    m->TotalAllocated += total;
    return reinterpret_cast<UBYTE *>(block) + kBlockHeader;
}

// Rows of rowBytes bytes (already padded) in one block, with their pointers.
UBYTE *MemAllocRows(j_common_ptr cinfo, int pool, size_t rowBytes, JDIMENSION rows, void ***pointers)
{
    // Zero rows become one, so the caller still gets a valid pointer array and block.
    if (rows == 0)
        rows = 1;
    // The product is formed in 64 bits, so that a huge row count is refused below instead of
    // wrapping to a small size.
    UQUAD bytes = UQUAD(rowBytes) * rows;
    if (bytes > kMaxRequest)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 3);
    *pointers = static_cast<void **>(MemAlloc(cinfo, pool, sizeof(void *) * rows));
    UBYTE *memory = static_cast<UBYTE *>(MemAlloc(cinfo, pool, static_cast<size_t>(bytes)));
    for (JDIMENSION r = 0; r < rows; ++r)
        (*pointers)[r] = memory + size_t(r) * rowBytes;
    return memory;
}

// Sample rows hold their width rounded up to JPEG_ROW_ALIGN samples: the
// vector routines read and write whole groups.
size_t SampleRowBytes(JDIMENSION samples)
{
    return ((size_t(samples) + JPEG_ROW_ALIGN - 1) / JPEG_ROW_ALIGN) * JPEG_ROW_ALIGN * sizeof(JSAMPLE);
}

JSAMPARRAY MemAllocSArray(j_common_ptr cinfo, int pool, JDIMENSION samplesperrow, JDIMENSION numrows)
{
    void **rows;
    MemAllocRows(cinfo, pool, SampleRowBytes(samplesperrow ? samplesperrow : 1), numrows, &rows);
    return reinterpret_cast<JSAMPARRAY>(rows);
}

JBLOCKARRAY MemAllocBArray(j_common_ptr cinfo, int pool, JDIMENSION blocksperrow, JDIMENSION numrows)
{
    void **rows;
    MemAllocRows(cinfo, pool, size_t(blocksperrow ? blocksperrow : 1) * sizeof(JBLOCK), numrows, &rows);
    return reinterpret_cast<JBLOCKARRAY>(rows);
}

JpegVirtual *MemRequestVirtual(j_common_ptr cinfo, int pool, boolean preZero, size_t dataBytes, size_t rowBytes,
                               JDIMENSION numrows, JDIMENSION maxaccess, boolean blocks)
{
    // Only freeing the image pool empties the Virtuals list. A record in another pool would be
    // dropped from the list then, while its own memory lived on.
    if (pool != JPOOL_IMAGE)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    JpegMemory *m = MemOf(cinfo);
    // Only the record is made here. Memory stays null until MemRealize gives the array its window,
    // and that null is how the other functions recognise an array that is not yet realised.
    auto *v = static_cast<JpegVirtual *>(MemAlloc(cinfo, pool, sizeof(jvirt_barray_control)));
    std::memset(v, 0, sizeof *v);
    v->RowBytes = rowBytes;
    v->DataBytes = dataBytes;
    v->RowsInArray = numrows;
    v->MaxAccess = maxaccess;
    v->PreZero = preZero;
    v->IsBlocks = blocks;
    v->Next = m->Virtuals;
    m->Virtuals = v;
    return v;
}

jvirt_sarray_ptr MemRequestVirtSArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION samplesperrow,
                                      JDIMENSION numrows, JDIMENSION maxaccess)
{
    return reinterpret_cast<jvirt_sarray_ptr>(MemRequestVirtual(cinfo, pool, preZero, size_t(samplesperrow),
                                                                SampleRowBytes(samplesperrow), numrows, maxaccess,
                                                                FALSE));
}

jvirt_barray_ptr MemRequestVirtBArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksperrow,
                                      JDIMENSION numrows, JDIMENSION maxaccess)
{
    size_t bytes = size_t(blocksperrow) * sizeof(JBLOCK);
    return reinterpret_cast<jvirt_barray_ptr>(
        MemRequestVirtual(cinfo, pool, preZero, bytes, bytes, numrows, maxaccess, TRUE));
}

// ---------------------------------------------------------------- backing store

[[noreturn]] void TempFail(j_common_ptr cinfo, const char *name)
{
    // ERREXITS calls through a function pointer that is not declared as non-returning; the endless
    // loop after it keeps the promise made by noreturn.
    ERREXITS(cinfo, JERR_TFILE_CREATE, name);
    for (;;) {
    }
}

// A fresh file in the preferences' temporary directory, created exclusively
// so that no existing file is ever truncated or later deleted.
void TempOpen(j_common_ptr cinfo, JpegVirtual *v)
{
    JpegBase *jb = JpegBaseOf(cinfo);
    IHost *ih = jb->IHost_;
    // The record lives in the image pool, so a failure below leaves nothing to free by hand. It is
    // attached to v only once the file is open, so TempClose never meets a half-made one.
    auto *file = static_cast<JpegTempFile *>(MemAlloc(cinfo, JPOOL_IMAGE, sizeof(JpegTempFile)));
    file->Fd = -1;
    file->Name[0] = 0;
    file->HostPath[0] = 0;

    // The directory is used as a name prefix (it ends in ':' or '/'). One too
    // long for the name fails instead of being cut.
    char dir[JPEG_TEMP_NAME_SIZE];
    // The directory is copied while the preferences are locked. The length is tested only after
    // unlocking, because TempFail jumps away and would leave the lock held.
    CVPrefs *prefs = ih->Host_LockPrefs(ih);
    const char *tempDir = prefs && prefs->ImageTempDir ? prefs->ImageTempDir : "T:";
    ULONG dirLen = CV_SNPrintf(dir, sizeof dir, "%s", tempDir);
    ih->Host_UnlockPrefs(ih);
    if (dirLen >= sizeof dir)
        TempFail(cinfo, dir);

    for (int probe = 0; probe < JPEG_TEMP_PROBES; ++probe) {
        // SetSignal(0, 0) reads the signals without changing them, so the break stays pending for
        // whoever handles it.
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            TempFail(cinfo, file->Name);
        ULONG id = jb->IUtility_ ? jb->IUtility_->UniqueID(jb->IUtility_) : UniqueID();
        if (CV_SNPrintf(file->Name, sizeof file->Name, "%sJPG%08lx.TMP", dir, id) >= sizeof file->Name)
            TempFail(cinfo, dir);
        // A directory on a volume that is not mounted cannot hold the file.
        if (!DosPathToHost(file->Name, file->HostPath, sizeof file->HostPath))
            TempFail(cinfo, file->Name);
        // O_EXCL makes creation fail when the name exists. The mode restricts the file to its
        // owner, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
        int fd = open(file->HostPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file->Fd = fd;
            v->File = file;
            TRACEMSS(cinfo, 1, JTRC_TFILE_OPEN, file->Name);
            return;
        }
        // Only a name collision is worth another identifier; any other error ends the attempt at
        // once.
        if (errno != EEXIST)
            TempFail(cinfo, file->Name);
    }
    TempFail(cinfo, file->Name);
}

// Does nothing for an array without a file, so it can be called for every entry of the list. The
// record itself is freed later with the image pool, which is why its name can still be used at the
// end.
void TempClose(j_common_ptr cinfo, JpegVirtual *v)
{
    JpegTempFile *file = v->File;
    if (!file || file->Fd < 0)
        return;
    close(file->Fd);
    file->Fd = -1;
    unlink(file->HostPath);
    v->File = nullptr;
    TRACEMSS(cinfo, 1, JTRC_TFILE_CLOSE, file->Name);
}

void TempWrite(j_common_ptr cinfo, JpegVirtual *v, const UBYTE *buffer, UQUAD offset, size_t count)
{
    JpegDecode *d = &JpegBaseOf(cinfo)->Decode;
    // A small file can ask for a huge amount of swapping: the bytes written
    // are bounded.
    if (d->TempWritten + count > d->TempLimit)
        ERREXIT(cinfo, JERR_TFILE_WRITE);
    // The bytes are charged before they are written, and rewriting the same rows counts again.
    // With a limit of 268435456 bytes, a full window of 983040 bytes can be written 273 times.
    d->TempWritten += count;
    if (offset > UQUAD(0x7FFFFFFFFFFFull))
        ERREXIT(cinfo, JERR_TFILE_SEEK);
    // pwrite may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a result of 0 counts as failure, since it would otherwise loop
    // forever.
    while (count > 0) {
        ssize_t n = pwrite(v->File->Fd, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ERREXIT(cinfo, JERR_TFILE_WRITE);
        buffer += n;
        offset += UQUAD(n);
        count -= size_t(n);
    }
}

void TempRead(j_common_ptr cinfo, JpegVirtual *v, UBYTE *buffer, UQUAD offset, size_t count)
{
    if (offset > UQUAD(0x7FFFFFFFFFFFull))
        ERREXIT(cinfo, JERR_TFILE_SEEK);
    while (count > 0) {
        ssize_t n = pread(v->File->Fd, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early. VirtualIO asks only for defined rows, so this is an
        // error and not a normal end.
        if (n <= 0)
            ERREXIT(cinfo, JERR_TFILE_READ);
        buffer += n;
        offset += UQUAD(n);
        count -= size_t(n);
    }
}

// Moves the defined rows of the window to or from the file.
void VirtualIO(j_common_ptr cinfo, JpegVirtual *v, bool writing)
{
    // A row's place in the file is its index times RowBytes. For a window of 240 rows at 960, in a
    // fully defined array of 1000 rows of 4096 bytes, end drops from 1200 to 1000: 40 rows, 163840
    // bytes, move at offset 3932160. The window's contiguous memory lets one transfer do it.
    JDIMENSION first = v->CurStartRow;
    JDIMENSION end = first + v->RowsInMem;
    if (end > v->FirstUndefRow)
        end = v->FirstUndefRow;
    if (end > v->RowsInArray)
        end = v->RowsInArray;
    if (end <= first)
        return;
    size_t bytes = size_t(end - first) * v->RowBytes;
    UQUAD offset = UQUAD(first) * v->RowBytes;
    if (writing)
        TempWrite(cinfo, v, v->Memory, offset, bytes);
    else
        TempRead(cinfo, v, v->Memory, offset, bytes);
}

// Divides the memory still allowed among the arrays not yet realised, in units of MaxAccess rows.
// Example: 1000 rows of 4096 bytes with MaxAccess 16 need 65536 bytes per unit. With 1000000 bytes
// available, 15 units fit, but the array needs 63, so it gets a window of 240 rows and a file.
void MemRealize(j_common_ptr cinfo)
{
    JpegMemory *m = MemOf(cinfo);
    UQUAD perMinHeight = 0, maximum = 0;
    for (JpegVirtual *v = m->Virtuals; v; v = v->Next) {
        if (v->Memory)
            continue;
        perMinHeight += UQUAD(v->MaxAccess) * v->RowBytes;
        maximum += UQUAD(v->RowsInArray) * v->RowBytes;
    }
    if (perMinHeight == 0)
        return;
    // Signed, because the pools may already hold more than the limit.
    QUAD avail = QUAD(m->Pub.max_memory_to_use) - QUAD(m->TotalAllocated);
    UQUAD maxMinHeights;
    if (avail >= 0 && UQUAD(avail) >= maximum) {
        maxMinHeights = 1000000000ull;
    } else {
        maxMinHeights = avail > 0 ? UQUAD(avail) / perMinHeight : 0;
        // Each array gets at least one unit even when that exceeds the limit, since VirtualAccess
        // must be able to hold MaxAccess rows at once.
        if (maxMinHeights == 0)
            maxMinHeights = 1;
    }
    for (JpegVirtual *v = m->Virtuals; v; v = v->Next) {
        if (v->Memory)
            continue;
        // Units needed, rounded up. For an empty array the subtraction wraps, which is why the
        // next test looks at RowsInArray first.
        UQUAD minHeights = (UQUAD(v->RowsInArray) - 1) / v->MaxAccess + 1;
        if (v->RowsInArray == 0 || minHeights <= maxMinHeights) {
            v->RowsInMem = v->RowsInArray;
        } else {
            // Here maxMinHeights is below minHeights, so the product is less than RowsInArray and
            // the cast loses nothing.
            v->RowsInMem = static_cast<JDIMENSION>(maxMinHeights * v->MaxAccess);
            TempOpen(cinfo, v);
        }
        void **rows;
        v->Memory = MemAllocRows(cinfo, JPOOL_IMAGE, v->RowBytes, v->RowsInMem, &rows);
        if (v->IsBlocks)
            v->BlockRows = reinterpret_cast<JBLOCKARRAY>(rows);
        else
            v->SampleRows = reinterpret_cast<JSAMPARRAY>(rows);
        v->CurStartRow = 0;
        v->FirstUndefRow = 0;
        v->Dirty = FALSE;
    }
}

// The window of v holding rows start .. start + count - 1; returns the index
// of row start in the window.
JDIMENSION VirtualAccess(j_common_ptr cinfo, JpegVirtual *v, JDIMENSION start, JDIMENSION count, boolean writable)
{
    // Formed in 64 bits, so that start + count cannot wrap past the range check.
    UQUAD end = UQUAD(start) + count;
    if (end > v->RowsInArray || count > v->MaxAccess || !v->Memory)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (start < v->CurStartRow || end > UQUAD(v->CurStartRow) + v->RowsInMem) {
        if (!v->File)
            ERREXIT(cinfo, JERR_VIRTUAL_BUG);
        // The old rows must be written before CurStartRow changes, because VirtualIO takes the
        // file position from it.
        if (v->Dirty) {
            VirtualIO(cinfo, v, true);
            v->Dirty = FALSE;
        }
        // Moving forward, the window starts at the requested row; moving back, it ends with the
        // last requested one, so that a backward walk finds its next rows loaded. With 240 rows in
        // memory and the window at 480, asking for rows 472 to 479 moves it to 240.
        if (start > v->CurStartRow) {
            v->CurStartRow = start;
        } else {
            QUAD s = QUAD(end) - QUAD(v->RowsInMem);
            v->CurStartRow = static_cast<JDIMENSION>(s < 0 ? 0 : s);
        }
        VirtualIO(cinfo, v, false);
    }
    if (v->FirstUndefRow < end) {
        JDIMENSION undef;
        // A writer may not leave a gap: everything below FirstUndefRow counts as defined and is
        // later read back from the file. A reader past that row can only get zeros, and only in a
        // PreZero array.
        if (v->FirstUndefRow < start) {
            if (writable)
                ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
            undef = start;
        } else {
            undef = v->FirstUndefRow;
        }
        // Reading does not make rows defined, so a later read of them clears them again.
        if (writable)
            v->FirstUndefRow = static_cast<JDIMENSION>(end);
        if (v->PreZero) {
            // If FirstUndefRow was 100 and rows 96 to 103 are wanted, only 100 to 103 are cleared;
            // the first four keep their content.
            for (UQUAD r = undef; r < end; ++r)
                std::memset(v->Memory + size_t(r - v->CurStartRow) * v->RowBytes, 0, v->RowBytes);
        } else if (!writable) {
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        }
    }
    // Marked now, because the caller writes through the returned pointers after this call and
    // nothing reports it.
    if (writable)
        v->Dirty = TRUE;
    return start - v->CurStartRow;
}

JSAMPARRAY MemAccessVirtSArray(j_common_ptr cinfo, jvirt_sarray_ptr ptr, JDIMENSION start, JDIMENSION count,
                               boolean writable)
{
    JpegVirtual *v = &ptr->V;
    // The row pointers are fixed to the window's memory, so rows obtained earlier show other
    // content once a later access moves the window.
    return v->SampleRows + VirtualAccess(cinfo, v, start, count, writable);
}

JBLOCKARRAY MemAccessVirtBArray(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start, JDIMENSION count,
                                boolean writable)
{
    JpegVirtual *v = &ptr->V;
    return v->BlockRows + VirtualAccess(cinfo, v, start, count, writable);
}

void MemFreePool(j_common_ptr cinfo, int pool)
{
    JpegMemory *m = MemOf(cinfo);
    if (pool < 0 || pool >= JPOOL_NUMPOOLS)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    // The files must be closed before the blocks go, since the array and file records lie in this
    // same pool.
    if (pool == JPOOL_IMAGE) {
        for (JpegVirtual *v = m->Virtuals; v; v = v->Next)
            TempClose(cinfo, v);
        m->Virtuals = nullptr;
    }
    JpegBlock *b = m->Pools[pool];
    m->Pools[pool] = nullptr;
    while (b) {
        JpegBlock *next = b->Next;
        m->TotalAllocated -= b->Size;
        FreeVec(b);
        b = next;
    }
}

void MemSelfDestruct(j_common_ptr cinfo)
{
    JpegMemory *m = MemOf(cinfo);
    // Runs from the image pool down to the permanent one, so the temporary files are removed
    // first.
    for (int pool = JPOOL_NUMPOOLS - 1; pool >= JPOOL_PERMANENT; --pool)
        MemFreePool(cinfo, pool);
    jpeg_memory_mgr *library = m->Library;
    FreeVec(m);
    // The library's manager finds its own record through cinfo->mem, so it has to be back in place
    // before its self_destruct runs.
    cinfo->mem = library;
    (*library->self_destruct)(cinfo);
}

}  // namespace

void JPEG_InstallMemory(j_decompress_ptr dinfo)
{
    auto cinfo = reinterpret_cast<j_common_ptr>(dinfo);
    // Clearing gives empty pools, no virtual arrays and a zero total. If the allocation fails, the
    // library's own manager is still installed.
    auto *m = static_cast<JpegMemory *>(AllocVecTags(sizeof(JpegMemory), AVT_ClearWithValue, 0));
    if (!m)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    m->Library = cinfo->mem;
    m->Pub.alloc_small = MemAlloc;
    m->Pub.alloc_large = MemAlloc;
    m->Pub.alloc_sarray = MemAllocSArray;
    m->Pub.alloc_barray = MemAllocBArray;
    m->Pub.request_virt_sarray = MemRequestVirtSArray;
    m->Pub.request_virt_barray = MemRequestVirtBArray;
    m->Pub.realize_virt_arrays = MemRealize;
    m->Pub.access_virt_sarray = MemAccessVirtSArray;
    m->Pub.access_virt_barray = MemAccessVirtBArray;
    m->Pub.free_pool = MemFreePool;
    m->Pub.self_destruct = MemSelfDestruct;
    // This bounds only the windows chosen in MemRealize; MemAlloc does not check it.
    m->Pub.max_memory_to_use = JPEG_DEFAULT_MEMORY;
    m->Pub.max_alloc_chunk = 1000000000L;
    cinfo->mem = &m->Pub;
}
