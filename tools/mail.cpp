// cvhost mail: a mailto URL as the browser handles it. A link opens the
// compose document and sends it (with the texts of the URL, or those given
// here); --form posts a form body to the URL. The preferences of the run
// can name the route, the SMTP server and the sender.
#include "interfaces/prefs.h"
#include "host/protoobjects.h"
#include "openurl/openurl.h"
#include "tools/commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int MailUsage(FILE *out = stderr)
{
    std::fprintf(out,
                 "usage: cvhost mail MAILTO-URL [--smtp SERVER] [--from ADDRESS] [--name REALNAME]\n"
                 "                  [--reply-to ADDRESS] [--method smtp|mailer|openurl] [--mailer COMMAND]\n"
                 "                  [--to ADDRESS] [--subject TEXT] [--body TEXT] [--form BODY]\n"
                 "\n"
                 "  --to, --subject, --body  the texts to send instead of those the URL composes\n"
                 "  --form BODY              post BODY as a form whose action is the URL\n"
                 "  --from ADDRESS           the sender; the built-in SMTP route sends nothing without one\n"
                 "  --smtp SERVER            the SMTP server (port 25), localhost when none is given\n"
                 "\n"
                 "Header texts with 8-bit characters go out as RFC 2047 encoded words (ISO-8859-1).\n");
    return out == stdout ? 0 : 2;
}

// Why the built-in sender failed, as the handler told the request object.
std::string SendFailure(Object *request)
{
    std::string why;
    for (const ProtoCall &c : RequestState(request)->Calls)
        if (c.Method == CVM_ProtoRequest_Notice && !c.Words.empty() && c.Words[0] == NOTICE_MAILFAILURE &&
            !c.Texts.empty())
            why = c.Texts[0];
    return why;
}

// Replaces a preference string with a copy made by HostPrefsStrDup. If no copy can be made, the
// field keeps its old value.
void SetText(CVPrefs *p, STRPTR &field, const char *text)
{
    if (STRPTR copy = HostPrefsStrDup(p, text))
        field = copy;
}

}  // namespace

int MailCommand(CVHostBase *host, int argc, char **argv)
{
    const char *url = nullptr;
    const char *to = nullptr, *subject = nullptr, *body = nullptr, *form = nullptr;
    CVPrefs *p = host->Prefs;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "-h" || a == "--help")
            return MailUsage(stdout);
        if (a == "--smtp" && (v = value()))
            SetText(p, p->SMTPServer, v);
        else if (a == "--from" && (v = value()))
            SetText(p, p->EMailAddress, v);
        else if (a == "--name" && (v = value()))
            SetText(p, p->RealName, v);
        else if (a == "--reply-to" && (v = value()))
            SetText(p, p->ReplyTo, v);
        else if (a == "--mailer" && (v = value()))
            SetText(p, p->MailerCommand, v);
        else if (a == "--method" && (v = value())) {
            std::string m = v;
            if (m == "smtp")
                p->MailSendMethod = 0;
            else if (m == "mailer")
                p->MailSendMethod = 1;
            else if (m == "openurl")
                p->MailSendMethod = 2;
            else
                return MailUsage();
        } else if (a == "--to" && (v = value()))
            to = v;
        else if (a == "--subject" && (v = value()))
            subject = v;
        else if (a == "--body" && (v = value()))
            body = v;
        else if (a == "--form" && (v = value()))
            form = v;
        else if (!url && a.rfind("-", 0) != 0)
            url = argv[i];
        else {
            if (a.rfind("-", 0) == 0)
                std::fprintf(stderr, "cvhost mail: unknown option %s, or it lacks its value\n", a.c_str());
            return MailUsage();
        }
    }
    if (!url)
        return MailUsage();
    // The built-in sender would send a mail without a From: line; refuse
    // before anything is composed.
    if (p->MailSendMethod == 0 && (!p->EMailAddress || !*p->EMailAddress)) {
        std::fprintf(stderr, "cvhost: no sender address: the mail is not sent (give one with --from ADDRESS)\n");
        return 1;
    }
    OpenURL_SetPrint(true);

    Library *base = OpenLibrary("mailto.protocol", 25);
    if (!base) {
        std::fprintf(stderr, "cvhost: mailto.protocol cannot be opened\n");
        return 1;
    }
    auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
    Object *owner = NewProtoOwner();
    Object *request = NewProtoRequest();
    int status = 1;
    if (proto && owner && request) {
        RequestView(request)->Method = form ? PROTOMETHOD_POST : 1;
        if (form)
            RequestState(request)->PostData[0x12] = form;
        SetIoErr(0);
        ProtoResponse *r = proto->Proto_OpenURL(proto, url, nullptr, nullptr, nullptr, owner, request);
        if (!r) {
            std::fprintf(stderr, "cvhost: %s: %s\n", url, HostProtoErrorText(IoErr()).c_str());
        } else if (form) {
            char buffer[1024];
            LONG got;
            std::string page;
            while ((got = proto->Proto_Read(proto, buffer, sizeof buffer)) > 0)
                page.append(buffer, static_cast<size_t>(got));
            if (!page.empty())
                std::printf("%s\n", page.c_str());
            status = got == 0 && page.find("<h1>Error</h1>") == std::string::npos ? 0 : 1;
            if (status != 0 && !SendFailure(request).empty())
                std::fprintf(stderr, "cvhost: the mail was not sent: %s\n", SendFailure(request).c_str());
            proto->Proto_CloseURL(proto);
        } else {
            std::printf("To: %s\nSubject: %s\n\n%s\n", r->MailTo ? r->MailTo : "",
                        r->MailSubject ? r->MailSubject : "", r->MailBody ? r->MailBody : "");
            // What the compose window would hand back: the composed texts,
            // or those given on the command line.
            std::string sendTo = to ? to : (r->MailTo ? r->MailTo : "");
            std::string sendSubject = subject ? subject : (r->MailSubject ? r->MailSubject : "");
            std::string sendBody = body ? body : (r->MailBody ? r->MailBody : "");
            r->SendTo = sendTo.data();
            r->SendSubject = sendSubject.data();
            r->SendBody = sendBody.data();
            LONG got = proto->Proto_Read(proto, nullptr, 0);
            if (got == 0) {
                std::printf("cvhost: mail sent to %s\n", sendTo.c_str());
                status = 0;
            } else {
                std::string why = SendFailure(request);
                std::fprintf(stderr, "cvhost: %s%s%s\n", HostProtoErrorText(IoErr()).c_str(), why.empty() ? "" : ": ",
                             why.c_str());
            }
            proto->Proto_CloseURL(proto);
        }
    } else {
        std::fprintf(stderr, "cvhost: out of memory\n");
    }
    DisposeObject(request);
    DisposeObject(owner);
    DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
    return status;
}
