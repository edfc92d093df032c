// Key names for tables: "Left", "S-Left" (Shift), "C-Left" (Control),
// "BS", "Del", "Ret", "Tab", "PgUp", "PgDn", "Home", "End", and 'text' typed
// through the keymap (dead keys included).
#pragma once

#include "mui/muitest.h"

#include <sstream>
#include <string>

namespace fieldtest {

inline bool PressNamed(const std::string &name)
{
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
        return MuiTestType(name.substr(1, name.size() - 2));
    UWORD qualifier = 0;
    std::string key = name;
    if (key.rfind("S-", 0) == 0) {
        qualifier = IEQUALIFIER_LSHIFT;
        key = key.substr(2);
    } else if (key.rfind("C-", 0) == 0) {
        qualifier = IEQUALIFIER_CONTROL;
        key = key.substr(2);
    }
    struct {
        const char *name;
        UWORD code;
    } const keys[] = {
        {"Left", RAWKEY_CRSRLEFT}, {"Right", RAWKEY_CRSRRIGHT}, {"Up", RAWKEY_CRSRUP},   {"Down", RAWKEY_CRSRDOWN},
        {"BS", RAWKEY_BACKSPACE},  {"Del", RAWKEY_DEL},         {"Ret", RAWKEY_RETURN},  {"Tab", RAWKEY_TAB},
        {"PgUp", RAWKEY_PAGEUP},   {"PgDn", RAWKEY_PAGEDOWN},   {"Home", RAWKEY_HOME},   {"End", RAWKEY_END},
        {"Esc", RAWKEY_ESC},
    };
    for (const auto &k : keys) {
        if (key == k.name) {
            MuiTestKey(k.code, qualifier);
            return true;
        }
    }
    return false;
}

// Space-separated names; a typed text may not hold spaces ('_' is one).
inline bool PressAll(const std::string &names)
{
    std::istringstream in(names);
    std::string name;
    while (in >> name) {
        for (char &c : name)
            if (c == '_' && name.front() == '\'')
                c = ' ';
        if (!PressNamed(name))
            return false;
    }
    return true;
}

}  // namespace fieldtest
