// Basic types of the stand-in platform.
//
// Message, tag and attribute words are pointer-sized (IPTR) so that the same
// code is right on 64-bit Linux and on the 32-bit big-endian target.
#pragma once

#include <cstddef>
#include <cstdint>

using UBYTE = uint8_t;
using BYTE = int8_t;
using UWORD = uint16_t;
using WORD = int16_t;
using ULONG = uint32_t;
using LONG = int32_t;
using UQUAD = uint64_t;
using QUAD = int64_t;
using IPTR = uintptr_t;
using SIPTR = intptr_t;
using APTR = void *;
using CONST_APTR = const void *;
using STRPTR = char *;
using CONST_STRPTR = const char *;
using BOOL = int32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Offsets given for records that cross to the host hold where pointers are
// 32 bits wide: the target lane. CV_ASSERT_OFFSET is silent elsewhere.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define CV_TARGET_LAYOUT 1
#define CV_ASSERT_OFFSET(type, field, off) \
    static_assert(offsetof(type, field) == (off), #type "." #field " must lie at " #off)
#define CV_ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), "sizeof(" #type ") must be " #size)
#else
#define CV_TARGET_LAYOUT 0
#define CV_ASSERT_OFFSET(type, field, off) static_assert(true)
#define CV_ASSERT_SIZE(type, size) static_assert(true)
#endif

// Always checked: records that hold no pointers have one layout everywhere.
#define CV_ASSERT_OFFSET_ALWAYS(type, field, off) \
    static_assert(offsetof(type, field) == (off), #type "." #field " must lie at " #off)

// Exported from every deliverable: the one symbol the loader looks for.
#define CV_EXPORT extern "C" __attribute__((visibility("default")))
