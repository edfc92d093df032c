// What the three TLS pages share: the TLS library's interface as the host
// gives it, their loading at the first show, and the directory scan of the
// certificate pages.
#include "prefs/cacerts_private.h"
#include "prefs/page_usercerts.h"

#include "dos/dos.h"
#include "intuition/intuition.h"
#include "support/cvmui.h"

namespace {

void CiphersLoad(CVPrefsWindowData *data, AmiSSLIFace *)
{
    PrefsBase *base = data->Base;
    CipherPage &page = base->Ciphers;
    Ciphers_Preview(base);
    Hook *hook = &page.PreviewHook;
    for (Object *check : page.Checks)
        DoMethod(check, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, page.Outer, 2, MUIM_CallHook, hook);
    DoMethod(page.Switch, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, page.Outer, 2, MUIM_CallHook, hook);
    DoMethod(page.Custom, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, page.Outer, 2, MUIM_CallHook, hook);
    DoMethod(page.Switch, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, page.Custom, 3, MUIM_Set, MUIA_Disabled,
             MUIV_NotTriggerValue);
    DoMethod(page.Switch, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, page.FilterGroup, 3, MUIM_Set, MUIA_Disabled,
             MUIV_TriggerValue);
}

void CiphersMissing(CVPrefsWindowData *data) { CV_SetDisabled(data->Base->Ciphers.Outer, TRUE); }

}  // namespace

const TlsPage kTlsPages[TLS_PAGES] = {
    {PAGE_CA_CERTS, CACerts_Load, CACerts_Missing, 0},
    {PAGE_USER_CERTS, UserCerts_Load, UserCerts_Missing, 0},
    {PAGE_CIPHERS, CiphersLoad, CiphersMissing, 0},
};

AmiSSLIFace *PrefsTls_Interface(PrefsBase *base) { return base->IAmiSSL; }

AmiSSLIFace *PrefsTls_ForAction(PrefsBase *base)
{
    AmiSSLIFace *ssl = PrefsTls_Interface(base);
    if (!ssl)
        DisplayBeep(nullptr);
    return ssl;
}

void PrefsTls_PageBuilt(PrefsBase *base, TlsPageId page) { base->TlsPages[page].NeedsLoad = 1; }

void PrefsTls_ShowPage(PrefsBase *base, TlsPageId id)
{
    TlsPage &page = base->TlsPages[id];
    CVPrefsWindowData *data = base->WindowData;
    if (!page.NeedsLoad || !data)
        return;
    page.NeedsLoad = 0;
    Object *app = base->Application;
    if (app)
        CV_SetAttr(app, MUIA_Application_Sleep, TRUE);
    // Asked again at every load: the host may have gained or lost its TLS
    // library. A table older than the calls the pages make counts as none.
    IHost *ihost = base->IHost_;
    base->IAmiSSL = AmiSSLAtLeast(ihost->Host_ObtainTLS(ihost), AMISSL_IFACE_VERSION);
    if (base->IAmiSSL)
        page.Load(data, base->IAmiSSL);
    else
        page.Missing(data);
    if (app)
        CV_SetAttr(app, MUIA_Application_Sleep, FALSE);
}

void PrefsTls_ScanDirectory(PrefsBase *base, CONST_STRPTR path, TlsScanFunc each, APTR user)
{
    auto *self = reinterpret_cast<Process *>(FindTask(nullptr));
    APTR window = self->pr_WindowPtr;
    // A missing assign would otherwise ask the user to insert a volume.
    self->pr_WindowPtr = reinterpret_cast<APTR>(IPTR(-1));
    auto *context = static_cast<CVTaskContext *>(self->pr_Task.tc_UserData);
    DOSIFace *idos = context ? context->IDOS : nullptr;
    BPTR lock = idos ? idos->Lock(idos, path, SHARED_LOCK) : 0;
    if (lock) {
        IHost *ihost = base->IHost_;
        if (APTR scan = ihost->Host_OpenDirScan(ihost, lock, 4096, 1, 0, 0)) {
            BPTR old = idos->CurrentDir(idos, lock);
            while (auto *entry = static_cast<HostDirEntry *>(ihost->Host_NextDirEntry(ihost, scan)))
                each(entry->Name, user);
            idos->CurrentDir(idos, old);
            ihost->Host_CloseDirScan(ihost, scan);
        }
        // Also when the scan was refused: the directory stays usable.
        idos->UnLock(idos, lock);
    }
    self->pr_WindowPtr = window;
}

IPTR CACerts_Refresh(Hook *hook, APTR, APTR)
{
    PrefsTls_ShowPage(static_cast<PrefsBase *>(hook->h_Data), TLS_PAGE_CA_CERTS);
    return 0;
}

IPTR UserCerts_Refresh(Hook *hook, APTR, APTR)
{
    PrefsTls_ShowPage(static_cast<PrefsBase *>(hook->h_Data), TLS_PAGE_USER_CERTS);
    return 0;
}
