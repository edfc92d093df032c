// locale: character classes and case over fixed ISO-8859-1 tables, the same
// whatever the process locale, so both lanes and every machine agree.
#pragma once

#include "exec/exec.h"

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

// ---------------------------------------------------------------- locales

struct Locale {
    STRPTR loc_LocaleName;
    STRPTR loc_LanguageName;         // the first preferred language, or "english"
    STRPTR loc_PrefLanguages[10];    // the user's languages, best first; NULL after the last
    ULONG loc_Flags;
    IPTR loc_Private;
};

// NULL opens the default locale: its languages are those SetLocaleLanguages
// gave, else those $LANGUAGE names ("de:en" gives deutsch, english; codes
// without a language name here are left out). Each open is a copy of its
// own, freed by CloseLocale. A name other than NULL is not known: NULL.
Locale *OpenLocale(CONST_STRPTR name);
void CloseLocale(Locale *locale);  // NULL is fine
// The default locale's languages from now on (NULL-ended, at most 10 used);
// NULL goes back to $LANGUAGE.
void SetLocaleLanguages(const CONST_STRPTR *languages);
// The language name of an ISO 639-1 code ("de" -> "deutsch"; "de_AT" and
// "de-AT" too), or NULL.
CONST_STRPTR LocaleLanguageOfCode(CONST_STRPTR code);

// locale.library 38, resident: the locale calls behind its "main" interface.
struct ILocale {
    CV_INTERFACE_HEADER(ILocale);
    Locale *(*OpenLocale)(ILocale *self, CONST_STRPTR name);
    void (*CloseLocale)(ILocale *self, Locale *locale);
    ULONG (*ConvToLower)(ILocale *self, Locale *locale, ULONG c);
    ULONG (*ConvToUpper)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsAlNum)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsAlpha)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsDigit)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsLower)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsPrint)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsPunct)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsSpace)(ILocale *self, Locale *locale, ULONG c);
    BOOL (*IsUpper)(ILocale *self, Locale *locale, ULONG c);
};
#define LOCALENAME "locale.library"
