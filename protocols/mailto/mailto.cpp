// The mailto handler: a mailto link becomes a compose document for the
// host's compose window, and every later read of it sends one mail; a form
// whose action is a mailto URL is mailed at once and answered with a small
// page. Mail leaves by the built-in SMTP sender, the user's mailer command
// or the system's URL opener, as the preferences say.
#include "interfaces/prefs.h"
#include "openurl/openurl.h"
#include "protocols/mailto/mailtext.h"
#include "protocols/mailto/smtp.h"
#include "protocols/net/socketlayer.h"
#include "protocols/protolib.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// Serves mailto URLs through the vectors gathered in the interface table at the end. Opening a URL
// parses it and, by the request's method, either returns a compose document or mails a form at
// once. Reading a compose document is what sends its mail, whereas reading a form only hands out
// the result page. Both use one dispatcher that picks the route from a copy of the preferences.
// One instance holds the state of a single open document, and its URL copy backs the response's
// strings until the next open or close.
constexpr char kLibraryName[] = "mailto.protocol";
constexpr char kPoolName[] = "Corvane Mailto Protocol";
constexpr char kComposeType[] = "application/x-corvane-mailto";
constexpr char kHtmlType[] = "text/html";
constexpr char kFormSubject[] = "Form posting";
constexpr char kSuccessPage[] =
    "<html><body><h1>Result</h1>Your message has been sent to the recipient</body></html>";
constexpr char kFailurePage[] =
    "<html><body><h1>Error</h1>Corvane encountered problems when sending your message. The message was "
    "<b>not</b> sent</body></html>";
constexpr char kEmpty[] = "";
constexpr char kTempName[] = "CVMailToTemp.%ld";
// Numbers run from 0 to 9999, so the longest name has 17 characters and fits the 32-byte buffer in
// CreateTempFile.
constexpr LONG kMaxTempFiles = 10000;
constexpr ULONG kPathSize = 1024;

enum : LONG { METHOD_COMPOSE = 1, METHOD_FORM = 2 };
// Compared with the MailSendMethod preference; in Send a value other than 1 or 2 takes the
// built-in route.
enum : ULONG { SEND_BUILTIN = 0, SEND_MAILER = 1, SEND_OPENURL = 2 };
enum : IPTR { POST_CONTENT_TYPE = 0x11, POST_BODY = 0x12 };

// Base must stay the first member, because LibOpen and LibClose cast the Library pointer directly
// to the instance types.
struct MailtoInstance {
    ProtoInstance Base;
    ProtoResponse Response;
    Object *Owner;
    Object *Request;
    SocketCtx *Ctx;  // opened for the first built-in send, kept to the close
    BOOL BreakSeen;
    CONST_STRPTR Page;
    // Bytes of Page still to be read; Proto_Read derives its offset from this.
    LONG PageLeft;
    STRPTR UrlCopy;
    LONG Method;  // of the open document; 0 when none is open
};

MailtoInstance *Self(ProtoIFace *self) { return InstanceOf<MailtoInstance>(self); }
IHost *Host(MailtoInstance *in) { return in->Base.IHost_; }
APTR PoolOf(MailtoInstance *in) { return in->Base.Pool; }
void SetError(MailtoInstance *in, LONG code) { ProtoSetError(&in->Base, code); }

// The preference texts a send uses, copied while the preferences are
// locked, so no send runs with the lock held.
struct MailSettings {
    ULONG Method;
    STRPTR Sender, Server, ReplyTo, RealName, TempDir, MailerCommand;
};

// Sets *failed but never clears it, so TakeSettings can make all its copies and test once. NULL is
// copied as an empty string, so after success each text can be dereferenced.
STRPTR Copy(MailtoInstance *in, CONST_STRPTR text, bool *failed)
{
    STRPTR c = CV_StrDupPooled(PoolOf(in), text ? text : "");
    if (!c)
        *failed = true;
    return c;
}

// After false some texts may be allocated and others NULL, so the caller still has to call
// FreeSettings.
bool TakeSettings(MailtoInstance *in, MailSettings *s)
{
    CVPrefs *p = Host(in)->Host_LockPrefs(Host(in));
    bool failed = false;
    s->Method = p ? p->MailSendMethod : SEND_BUILTIN;
    s->Sender = Copy(in, p ? p->EMailAddress : nullptr, &failed);
    s->Server = Copy(in, p ? p->SMTPServer : nullptr, &failed);
    s->ReplyTo = Copy(in, p ? p->ReplyTo : nullptr, &failed);
    s->RealName = Copy(in, p ? p->RealName : nullptr, &failed);
    s->TempDir = Copy(in, p ? p->TempDir : nullptr, &failed);
    s->MailerCommand = Copy(in, p ? p->MailerCommand : nullptr, &failed);
    Host(in)->Host_UnlockPrefs(Host(in));
    return !failed;
}

// Needs each pointer to be NULL or pool memory, which is why callers start from a zeroed struct.
void FreeSettings(MailtoInstance *in, MailSettings *s)
{
    for (STRPTR *t : {&s->Sender, &s->Server, &s->ReplyTo, &s->RealName, &s->TempDir, &s->MailerCommand}) {
        if (*t)
            CV_FreeVecPooled(PoolOf(in), *t);
        *t = nullptr;
    }
}

BOOL Mailto_OpenNet(MailtoInstance *in)
{
    // Stays open when a document is closed, so later sends reuse it. A failed open is tried again
    // at the next send.
    if (!in->Ctx)
        in->Ctx = SocketCtx_Open(&in->Base.HostBase->SocketField);
    return in->Ctx != nullptr;
}

// ---------------------------------------------------------------- routes
//
// Each is 0 when the mail left, else -1.

LONG SendBuiltin(MailtoInstance *in, const MailSettings *s, CONST_STRPTR to, CONST_STRPTR subject,
                 CONST_STRPTR body, bool *noNet)
{
    // Tells a missing network apart from mail that failed: for a form, Proto_OpenURL then reports
    // an error and gives no page.
    if (!Mailto_OpenNet(in)) {
        *noNet = true;
        return -1;
    }
    SmtpSettings smtp;
    smtp.Ctx = in->Ctx;
    smtp.Host = Host(in);
    char failure[512] = "";
    // This is stack memory, so a receiver of the notice cannot keep the pointer.
    smtp.Failure = failure;
    smtp.FailureSize = sizeof failure;
    // An empty server preference is passed as NULL.
    if (Mailto_SendMail(to, s->Sender, subject, body, *s->Server ? s->Server : nullptr, s->ReplyTo, s->RealName,
                        &smtp) == 0)
        return 0;
    // The host learns why, for its message; the page and the error stay.
    if (in->Request && failure[0])
        DoMethod(in->Request, CVM_ProtoRequest_Notice, NOTICE_MAILFAILURE, reinterpret_cast<IPTR>(failure));
    return -1;
}

// A fresh temporary file, created so that it cannot be anyone else's: the
// next number is tried while a name is taken.
BPTR CreateTempFile(MailtoInstance *in, CONST_STRPTR dir, STRPTR path)
{
    DOSIFace *dos = in->Base.IDOS;
    for (LONG n = 0; n < kMaxTempFiles; ++n) {
        char name[32];
        CV_SNPrintf(name, sizeof name, kTempName, n);
        // Rebuilt for each number, since AddPart appends to what path already holds.
        CV_StrNCopy(path, dir, kPathSize);
        if (!AddPart(path, name, kPathSize))
            return 0;
        // Creation itself decides whether the name is free, leaving no gap between a check and the
        // open. With 0 and 1 taken, the file ends in ".2".
        BPTR file = dos->Open(dos, path, MODE_NEWEXCLUSIVE);
        if (file)
            return file;
        // Only a taken name is worth another number; other errors end the search.
        if (dos->IoErr(dos) != ERROR_OBJECT_EXISTS)
            return 0;
    }
    return 0;
}

// The temporary file holds the bare body; addresses and subject reach the command through the
// record.
LONG SendByMailer(MailtoInstance *in, const MailSettings *s, CONST_STRPTR to, CONST_STRPTR subject,
                  CONST_STRPTR body)
{
    // Tested before a file exists. Mailto_ExpandCommand refuses the same values only if the
    // template uses their codes; here they stop the mail in any case.
    if (!*s->MailerCommand || Mailto_OptionLike(to) || Mailto_OptionLike(s->ReplyTo))
        return -1;
    DOSIFace *dos = in->Base.IDOS;
    auto *path = static_cast<STRPTR>(CV_AllocVecPooled(PoolOf(in), kPathSize));
    if (!path)
        return -1;
    LONG result = -1;
    BPTR file = CreateTempFile(in, s->TempDir, path);
    if (file) {
        LONG length = body ? static_cast<LONG>(std::strlen(body)) : 0;
        bool written = length == 0 || dos->Write(dos, file, body, length) == length;
        // The file is closed even after a failed write, and before the command runs, so that the
        // mailer finds it complete. A failed close counts as a failed write.
        bool closed = dos->Close(dos, file);
        if (written && closed) {
            // Filled by position with six texts of one type, so a wrong order would still compile.
            MailerRecord record = {to, s->Sender, s->Server, s->ReplyTo, subject, path};
            // The cast hides the callback's type: a change to the parameters of
            // Mailto_ExpandCommand would not be caught here. The record lives on the stack and
            // lasts only for this call.
            LONG status = Host(in)->Host_RunCommand(Host(in), s->MailerCommand,
                                                    reinterpret_cast<APTR>(&Mailto_ExpandCommand), &record, 0);
            result = status == 0 ? 0 : -1;
        }
        // The file goes whatever the command returned, so a mailer that reads it after
        // Host_RunCommand has returned finds it gone.
        dos->DeleteFile(dos, path);
    }
    CV_FreeVecPooled(PoolOf(in), path);
    return result;
}

LONG SendByOpenURL(MailtoInstance *in, CONST_STRPTR to, CONST_STRPTR subject, CONST_STRPTR body)
{
    CVTaskContext *tc = CurrentTaskContext();
    // Remembered in a variable because the text must be freed to the pool it came from.
    APTR pool = tc && tc->Pool ? tc->Pool : PoolOf(in);
    STRPTR text = Mailto_OpenURLText(pool, to, subject, body);
    if (!text)
        return -1;
    LONG result = -1;
    if (Library *base = OpenLibrary("openurl.library", 3)) {
        if (auto *ou = GetInterfaceAs<OpenURLIFace>(base, "main", 1)) {
            const TagItem none[] = {{TAG_DONE, 0}};
            ou->URL_Open(ou, text, none);
            // The interface has to be dropped before its library is closed.
            DropInterface(reinterpret_cast<Interface *>(ou));
            result = 0;
        }
        CloseLibrary(base);
    }
    CV_FreeVecPooled(pool, text);
    return result;
}

LONG Send(MailtoInstance *in, const MailSettings *s, CONST_STRPTR to, CONST_STRPTR subject, CONST_STRPTR body,
          bool *noNet)
{
    if (!to)
        return -1;
    switch (s->Method) {
    case SEND_MAILER:
        return SendByMailer(in, s, to, subject, body);
    case SEND_OPENURL:
        return SendByOpenURL(in, to, subject, body);
    default:
        return SendBuiltin(in, s, to, subject, body, noNet);
    }
}

// ---------------------------------------------------------------- vectors

void ForgetUrl(MailtoInstance *in)
{
    // The response's mail strings may point into this copy and are invalid once it is freed.
    if (in->UrlCopy)
        CV_FreeVecPooled(PoolOf(in), in->UrlCopy);
    in->UrlCopy = nullptr;
}

ProtoResponse *Proto_OpenURL(ProtoIFace *self, CONST_STRPTR url, CONST_STRPTR, CONST_STRPTR, CONST_STRPTR,
                             Object *owner, Object *request)
{
    MailtoInstance *in = Self(self);
    // The previous document's state is cleared first, so that an early return leaves no old page
    // or method for Proto_Read.
    ForgetUrl(in);
    in->Method = 0;
    in->Page = nullptr;
    in->PageLeft = 0;
    in->BreakSeen = FALSE;
    in->Owner = owner;
    in->Request = request;
    ProtoResponse &r = in->Response;
    std::memset(static_cast<void *>(&r), 0, sizeof r);
    r.Cacheable = 0;
    r.ContentType = const_cast<STRPTR>(kHtmlType);
    r.pr_Word0C = sizeof kSuccessPage - 1;

    // Has to precede url + 7 below: NULL and texts without the seven-character prefix end here.
    if (!Mailto_IsMailtoURL(url))
        return nullptr;
    // The copy stays with the instance (not in the record, whose +0x1C is
    // the early-bytes count the host reads).
    in->UrlCopy = CV_StrDupPooled(PoolOf(in), url + 7);
    if (!in->UrlCopy) {
        SetError(in, PROTOERR_NOMEM);
        return nullptr;
    }
    MailtoURL parts;
    Mailto_ParseURL(in->UrlCopy, &parts);
    // Without a request the method is 0, which matches neither branch and ends in NULL.
    LONG method = request ? RequestView(request)->Method : 0;

    // Nothing is mailed yet. Address, subject and body are borrowed from UrlCopy, so this branch
    // keeps it. The body may be NULL, the subject not.
    if (method == METHOD_COMPOSE) {
        r.ContentType = const_cast<STRPTR>(kComposeType);
        r.MailTo = parts.Address;
        r.MailSubject = parts.Subject ? parts.Subject : const_cast<STRPTR>(kEmpty);
        r.MailBody = parts.Body;
        in->Method = METHOD_COMPOSE;
        return &r;
    }
    if (method != METHOD_FORM) {
        ForgetUrl(in);
        return nullptr;
    }

    DoMethod(request, CVM_ProtoRequest_GetPostData, POST_CONTENT_TYPE);
    // Posted data wins over a "body=" in the URL; having neither is an error.
    auto postBody = reinterpret_cast<CONST_STRPTR>(DoMethod(request, CVM_ProtoRequest_GetPostData, POST_BODY));
    CONST_STRPTR body = postBody ? postBody : parts.Body;
    if (!body) {
        SetError(in, PROTOERR_MAILNOBODY);
        ForgetUrl(in);
        return nullptr;
    }
    // The default applies only without a "subject=" in the URL; an empty subject stays empty.
    CONST_STRPTR subject = parts.Subject ? parts.Subject : kFormSubject;
    MailSettings s{};
    if (!TakeSettings(in, &s)) {
        FreeSettings(in, &s);
        SetError(in, PROTOERR_NOMEM);
        ForgetUrl(in);
        return nullptr;
    }
    bool noNet = false;
    LONG sent = Send(in, &s, parts.Address, subject, body, &noNet);
    ULONG route = s.Method;
    FreeSettings(in, &s);
    if (noNet) {
        SetError(in, PROTOERR_NOSOCKETLIB);
        ForgetUrl(in);
        return nullptr;
    }
    // From here the open succeeds even if the mail failed: the failure shows as a page, and the
    // error code is set to OK.
    in->Method = METHOD_FORM;
    // The mailer and the URL opener leave no page when they took the mail.
    if (sent != 0)
        in->Page = kFailurePage;
    else if (route == SEND_BUILTIN || (route != SEND_MAILER && route != SEND_OPENURL))
        in->Page = kSuccessPage;
    // Without a page this is 0, and the first read reports the end.
    in->PageLeft = in->Page ? static_cast<LONG>(std::strlen(in->Page)) : 0;
    SetError(in, PROTOERR_OK);
    return &r;
}


// For a compose document each call sends one mail and leaves buffer alone; 0 then means both sent
// and end of data. Reading on after that 0 would send again.
LONG Proto_Read(ProtoIFace *self, APTR buffer, LONG length)
{
    MailtoInstance *in = Self(self);
    SetError(in, PROTOERR_OK);
    if (in->Method == METHOD_COMPOSE) {
        ProtoResponse &r = in->Response;
        MailSettings s{};
        if (!TakeSettings(in, &s)) {
            FreeSettings(in, &s);
            SetError(in, PROTOERR_MAILSEND);
            return -1;
        }
        // Not evaluated afterwards: here a missing network ends as PROTOERR_MAILSEND like other
        // failures.
        bool noNet = false;
        LONG sent = Send(in, &s, r.SendTo, r.SendSubject, r.SendBody, &noNet);
        FreeSettings(in, &s);
        if (sent != 0) {
            SetError(in, PROTOERR_MAILSEND);
            return -1;
        }
        return 0;
    }
    // A break seen once keeps the page unreadable until the next open.
    if (in->BreakSeen)
        return -1;
    // SetSignal(0, 0) reads the signals without clearing them, so the break stays pending for the
    // task's other code.
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C) {
        in->BreakSeen = TRUE;
        SetError(in, PROTOERR_BREAK);
        return -1;
    }
    if (length <= 0 || !in->Page || in->PageLeft <= 0)
        return 0;
    LONG n = length < in->PageLeft ? length : in->PageLeft;
    // For a page of 80 bytes read in steps of 50, the offsets are 0 and 50 and the sizes 50 and
    // 30; the next read gives 0.
    LONG offset = static_cast<LONG>(std::strlen(in->Page)) - in->PageLeft;
    std::memcpy(buffer, in->Page + offset, static_cast<size_t>(n));
    in->PageLeft -= n;
    return n;
}

// With Method cleared, a read after the close sends no mail.
void Proto_CloseURL(ProtoIFace *self)
{
    MailtoInstance *in = Self(self);
    ForgetUrl(in);
    in->Method = 0;
    in->Page = nullptr;
    in->PageLeft = 0;
}

LONG Proto_SetProxy(ProtoIFace *, CONST_STRPTR) { return 0; }
LONG Proto_SetResumeOffset(ProtoIFace *, QUAD) { return 0; }
LONG Proto_HasFeature(ProtoIFace *, ULONG) { return 0; }

BOOL LibOpen(Library *base) { return ProtoLib_Setup(reinterpret_cast<ProtoInstance *>(base), kPoolName); }

// ForgetUrl returns memory to Base.Pool, so it has to run before ProtoLib_Teardown.
void LibClose(Library *base)
{
    auto *in = reinterpret_cast<MailtoInstance *>(base);
    if (in->Ctx)
        SocketCtx_Close(in->Ctx);
    in->Ctx = nullptr;
    ForgetUrl(in);
    ProtoLib_Teardown(&in->Base);
}

constexpr ProtoIFace kInterface =
    ProtoInterface(Proto_OpenURL, Proto_Read, Proto_CloseURL, Proto_SetProxy, Proto_SetResumeOffset, Proto_HasFeature);

}  // namespace

CV_EXPORT const Resident cv_resident = ProtoResident<MailtoInstance>(kLibraryName, &kInterface, LibOpen, LibClose);
