// PLACEHOLDER (lead): the full CVPrefs layout replaces this file.
#pragma once
#include "exec/exec.h"
struct CVPrefs {
    APTR Pool;
    IPTR reserved[300];
};
CVPrefs *HostNewDefaultPrefs();
CVPrefs *HostDupPrefs(const CVPrefs *prefs);
void HostFreePrefs(CVPrefs *prefs);
