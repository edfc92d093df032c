// The toolkit's key table: which raw keys with which qualifiers are MUI keys.
// Right-Amiga combinations are deliberately absent: the text field takes its
// edit shortcuts through commodities, and the rest belong to the menus.
#include "mui/mui.h"

#include "devices/inputevent.h"

namespace {

// The qualifiers that tell keys apart here; CapsLock, the numeric pad flag,
// repeats and mouse buttons do not.
enum : UBYTE { Q_NONE = 0, Q_SHIFT = 1, Q_CONTROL = 2, Q_ALT = 4, Q_AMIGA = 8 };

struct MuiKeyEntry {
    UWORD code;
    UBYTE qualifiers;
    LONG muikey;
};

constexpr MuiKeyEntry kMuiKeys[] = {
    {RAWKEY_CRSRUP, Q_NONE, MUIKEY_UP},
    {RAWKEY_CRSRUP, Q_SHIFT, MUIKEY_PAGEUP},
    {RAWKEY_CRSRUP, Q_CONTROL, MUIKEY_TOP},
    {RAWKEY_CRSRDOWN, Q_NONE, MUIKEY_DOWN},
    {RAWKEY_CRSRDOWN, Q_SHIFT, MUIKEY_PAGEDOWN},
    {RAWKEY_CRSRDOWN, Q_CONTROL, MUIKEY_BOTTOM},
    {RAWKEY_CRSRLEFT, Q_NONE, MUIKEY_LEFT},
    {RAWKEY_CRSRLEFT, Q_SHIFT, MUIKEY_WORDLEFT},
    {RAWKEY_CRSRLEFT, Q_CONTROL, MUIKEY_LINESTART},
    {RAWKEY_CRSRRIGHT, Q_NONE, MUIKEY_RIGHT},
    {RAWKEY_CRSRRIGHT, Q_SHIFT, MUIKEY_WORDRIGHT},
    {RAWKEY_CRSRRIGHT, Q_CONTROL, MUIKEY_LINEEND},
    {RAWKEY_PAGEUP, Q_NONE, MUIKEY_PAGEUP},
    {RAWKEY_PAGEDOWN, Q_NONE, MUIKEY_PAGEDOWN},
    {RAWKEY_HOME, Q_NONE, MUIKEY_TOP},
    {RAWKEY_END, Q_NONE, MUIKEY_BOTTOM},
    {RAWKEY_RETURN, Q_NONE, MUIKEY_PRESS},
    {RAWKEY_ENTER, Q_NONE, MUIKEY_PRESS},
    {RAWKEY_TAB, Q_NONE, MUIKEY_GADGET_NEXT},
    {RAWKEY_TAB, Q_SHIFT, MUIKEY_GADGET_PREV},
    {RAWKEY_ESC, Q_NONE, MUIKEY_GADGET_OFF},
    {RAWKEY_HELP, Q_NONE, MUIKEY_HELP},
    {RAWKEY_DEL, Q_NONE, MUIKEY_DELETE},
    {RAWKEY_DEL, Q_SHIFT, MUIKEY_DELETE},
    {RAWKEY_BACKSPACE, Q_NONE, MUIKEY_BACKSPACE},
    {RAWKEY_BACKSPACE, Q_SHIFT, MUIKEY_BACKSPACE},
};

UBYTE Classify(UWORD qualifier)
{
    UBYTE q = Q_NONE;
    if (qualifier & (IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT))
        q |= Q_SHIFT;
    if (qualifier & IEQUALIFIER_CONTROL)
        q |= Q_CONTROL;
    if (qualifier & (IEQUALIFIER_LALT | IEQUALIFIER_RALT))
        q |= Q_ALT;
    if (qualifier & (IEQUALIFIER_LCOMMAND | IEQUALIFIER_RCOMMAND))
        q |= Q_AMIGA;
    return q;
}

}  // namespace

LONG MUI_RawKeyToMUIKey(UWORD code, UWORD qualifier)
{
    if (code > 0xFF)
        return MUIKEY_NONE;
    if (code & IECODE_UP_PREFIX)
        return MUIKEY_RELEASE;
    const UBYTE q = Classify(qualifier);
    for (const MuiKeyEntry &e : kMuiKeys)
        if (e.code == code && e.qualifiers == q)
            return e.muikey;
    return MUIKEY_NONE;
}
