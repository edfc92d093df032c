// locale: character classes and case over fixed ISO-8859-1 tables, the same
// whatever the process locale, so both lanes and every machine agree.
#pragma once

#include "exec/types.h"

ULONG ToLower(ULONG c);
ULONG ToUpper(ULONG c);
BOOL IsAlNum(ULONG c);
BOOL IsAlpha(ULONG c);
BOOL IsDigit(ULONG c);
BOOL IsSpace(ULONG c);
BOOL IsUpper(ULONG c);
BOOL IsLower(ULONG c);
BOOL IsPrint(ULONG c);
BOOL IsPunct(ULONG c);
