// A screen's drawing information, in the toolkit's pens.
#include "intuition/intuition.h"
#include "mui/mui.h"

#include <new>

DrawInfo *GetScreenDrawInfo(Screen *screen)
{
    if (!screen)
        return nullptr;
    auto *info = new (std::nothrow) DrawInfo{};
    if (!info)
        return nullptr;
    // Which toolkit pen stands in for each of the screen's roles.
    static constexpr ULONG kRoles[NUMDRIPENS] = {
        MPEN_BACKGROUND,  // DETAILPEN
        MPEN_SHADOW,      // BLOCKPEN
        MPEN_TEXT,        // TEXTPEN
        MPEN_SHINE,       // SHINEPEN
        MPEN_SHADOW,      // SHADOWPEN
        MPEN_FILL,        // FILLPEN
        MPEN_SHINE,       // FILLTEXTPEN
        MPEN_BACKGROUND,  // BACKGROUNDPEN
        MPEN_MARK,        // HIGHLIGHTTEXTPEN
        MPEN_TEXT,        // BARDETAILPEN
        MPEN_SHINE,       // BARBLOCKPEN
        MPEN_SHADOW,      // BARTRIMPEN
    };
    for (UWORD i = 0; i < NUMDRIPENS; ++i)
        info->dri_PenStorage[i] = UWORD(SCREEN_MUI_PEN_BASE + kRoles[i]);
    info->dri_Version = 2;
    info->dri_NumPens = NUMDRIPENS;
    info->dri_Pens = info->dri_PenStorage;
    info->dri_Depth = UWORD(screen->ScreenBitMap ? GetBitMapAttr(screen->ScreenBitMap, BMA_DEPTH) : 8);
    return info;
}

void FreeScreenDrawInfo(Screen *, DrawInfo *info) { delete info; }
