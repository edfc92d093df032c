// The shared support routines: pooled blocks and strings, delimiter-set
// string routines and formatted printing into buffers. They keep no state and
// may be called from any task.
#pragma once

#include "exec/exec.h"

// ---------------------------------------------------------------- pooled blocks

// Bytes in front of every pooled block; the size word sits in the last four
// of them. On the target that is the one 32-bit word the whole system's
// pooled strings and arrays share; a 64-bit host takes eight so the block
// keeps the pool's alignment.
constexpr ULONG CV_POOLED_HEADER = sizeof(void *) > 4 ? 8 : 4;

// A block of size bytes from the pool that CV_FreeVecPooled can free knowing
// only the pool; NULL when the pool has no memory.
APTR CV_AllocVecPooled(APTR pool, ULONG size);
// The block must come from CV_AllocVecPooled of this pool and not be NULL.
void CV_FreeVecPooled(APTR pool, APTR block);
// A pooled copy of size bytes of source, or NULL.
APTR CV_DupVecPooled(APTR pool, CONST_APTR source, ULONG size);

// A pooled copy of the text, or NULL (also for a NULL text).
STRPTR CV_StrDupPooled(APTR pool, CONST_STRPTR text);
// As CV_StrDupPooled, but a failed copy gives a shared constant empty string,
// which must be neither written nor freed (CV_IsSharedEmpty tells it apart).
STRPTR CV_StrDupPooledOrEmpty(APTR pool, CONST_STRPTR text);
bool CV_IsSharedEmpty(CONST_STRPTR text);
// A pooled copy of the text up to (not including) its first character in set.
STRPTR CV_StrDupSpanPooled(APTR pool, CONST_STRPTR text, CONST_STRPTR set);

// Makes *field hold text. An equal text already there is kept (1) and nothing
// is allocated. Otherwise a copy is stored, the old text is left to the pool
// (other references to it may still exist), and the result is 1, or 0 with
// *field NULL when the copy failed.
LONG CV_StrUpdatePooled(APTR pool, STRPTR *field, CONST_STRPTR text);
// Stores a copy of text in *field and frees the old text; when the copy fails
// the field keeps its old value and the result is NULL.
STRPTR CV_StrReplacePooled(APTR pool, STRPTR *field, CONST_STRPTR text);

using CV_FreeElementFunc = void (*)(APTR pool, APTR element);
// Frees each element up to the terminating NULL with freeElement, then the
// array block itself (a CV_AllocVecPooled block). A NULL array is fine.
void CV_FreeArrayPooled(APTR pool, APTR *array, CV_FreeElementFunc freeElement);

// ---------------------------------------------------------------- delimiter sets
//
// These take a text as ending at its NUL or at its first character that occurs
// in set (a NUL-terminated list of delimiter characters).

// Length of the leading run of text that holds no character of set.
ULONG CV_StrCSpn(CONST_STRPTR text, CONST_STRPTR set);
// Copies source up to its end, terminates, returns the NUL in destination.
STRPTR CV_StrCopyUntil(STRPTR destination, CONST_STRPTR source, CONST_STRPTR set);
// As CV_StrCopyUntil, with at most size - 1 characters before the NUL. A size
// of 0 writes nothing and returns destination.
STRPTR CV_StrNCopyUntil(STRPTR destination, CONST_STRPTR source, CONST_STRPTR set, ULONG size);
// 0 when both texts end at the same position with equal characters before;
// else the difference of the first unequal characters, an end counting as
// its own character (NUL as 0).
LONG CV_StrCmpUntil(CONST_STRPTR a, CONST_STRPTR b, CONST_STRPTR set);
// As CV_StrCmpUntil on lowered characters; the end test sees the lowered one.
LONG CV_StrICmpUntil(CONST_STRPTR a, CONST_STRPTR b, CONST_STRPTR set);
// The first character of text found in set, or NULL.
STRPTR CV_StrPBrk(CONST_STRPTR text, CONST_STRPTR set);

// ---------------------------------------------------------------- other strings

// The first place where pattern matches ignoring case; an empty pattern
// matches at the start, one longer than the text nowhere.
STRPTR CV_StrIStr(CONST_STRPTR text, CONST_STRPTR pattern);
void CV_StrLower(STRPTR text);
// Copies at most size - 1 characters and terminates; returns the bytes
// written with the NUL, 0 (and writes nothing) when size < 1.
LONG CV_StrNCopy(STRPTR destination, CONST_STRPTR source, LONG size);
// Copies source with its NUL; returns the NUL in destination.
STRPTR CV_StrCopyEnd(STRPTR destination, CONST_STRPTR source);

// ---------------------------------------------------------------- formatting
//
// RawDoFmt formats ("%s", "%ld", "%lu", "%lld", ...). The unbounded forms trust
// the buffer to be large enough and are for formats and arguments whose
// length is known; anything holding outside data uses the bounded forms.

// Returns the characters written, the NUL not counted.
ULONG CV_VSPrintf(STRPTR buffer, CONST_STRPTR format, const FmtArg *args, size_t count);
// Writes at most size bytes, NUL-terminated whenever size >= 1, and returns
// the length the whole text wanted (NUL not counted), so a result >= size
// means it was cut short.
ULONG CV_VSNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args, size_t count);

template <typename... Args>
ULONG CV_SPrintf(STRPTR buffer, CONST_STRPTR format, Args... values)
{
    const FmtArg args[sizeof...(Args) + 1] = {FmtArg(values)...};
    return CV_VSPrintf(buffer, format, args, sizeof...(Args));
}

template <typename... Args>
ULONG CV_SNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, Args... values)
{
    const FmtArg args[sizeof...(Args) + 1] = {FmtArg(values)...};
    return CV_VSNPrintf(buffer, size, format, args, sizeof...(Args));
}

// The value of a hexadecimal digit of either case, or -1.
constexpr LONG CV_HexDigit(LONG c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The cipher filter of the preferences (+724: a row's bit set = its family
// kept; bits 22-31 belong to no row). A row's keyword is removed from the
// cipher string when its bit is clear.
struct CV_CipherFilterRow {
    CONST_STRPTR Label;
    CONST_STRPTR Keyword;
    ULONG Bit;
};
constexpr ULONG CV_CIPHER_FILTER_ROWS = 22;
constexpr ULONG CV_CIPHER_FILTER_BITS = 0x3FFFFF;  // the rows' bits
constexpr ULONG CV_CIPHER_LIST_SIZE = 1024;
constexpr ULONG CV_CIPHER_SUITES_SIZE = 128;
extern const CV_CipherFilterRow CV_CipherFilterTable[CV_CIPHER_FILTER_ROWS];
// Whether the mask clears any row's bit.
bool CV_CipherFilterNarrows(ULONG mask);
// The cipher string for TLS 1.2 and older (CV_CIPHER_LIST_SIZE bytes) and the
// TLS 1.3 suite list (CV_CIPHER_SUITES_SIZE bytes; empty: no TLS 1.3 suite)
// the mask stands for.
void CV_CipherFilterLists(ULONG mask, STRPTR cipherList, STRPTR suites);

#include "support/cvmui.h"
