// The HTTP handlers' request: the header block and the body of a POST.
#include "protocols/http/httpinstance.h"

namespace cvhttp {

// ---------------------------------------------------------------- the request

// The request text for the log: credentials and cookies masked.
void LogRequest(HttpInstance *in, CONST_STRPTR text)
{
    // The copy only ever reaches the log; the request that goes out is left as it is. If the
    // buffer can't be had the entry is dropped and the request goes on.
    TextBuf masked;
    if (!TextBuf_Init(&masked, static_cast<LONG>(std::strlen(text)) + 16, 64, PoolOf(in)))
        return;
    CONST_STRPTR p = text;
    while (*p) {
        // Each turn takes one line with its LF; a last line without LF runs to the end of the
        // text. The length is at least 1 here, so the loop moves on.
        CONST_STRPTR end = std::strchr(p, '\n');
        size_t length = end ? static_cast<size_t>(end - p + 1) : std::strlen(p);
        CONST_STRPTR hidden = nullptr;
        // Only the Basic scheme and the Cookie header are masked. Another header that comes to
        // carry a secret needs its own branch here, or it is logged in plain.
        if (StartsWithI(p, "Authorization: Basic "))
            hidden = "Authorization: Basic ********\r\n";
        else if (StartsWithI(p, "Proxy-Authorization: Basic "))
            hidden = "Proxy-Authorization: Basic ********\r\n";
        else if (StartsWithI(p, "Cookie: "))
            hidden = "Cookie: ********\r\n";
        // The whole line is replaced by a fixed text, so not even the length of the secret shows
        // in the log.
        if (hidden)
            TextBuf_AddString(&masked, hidden);
        else
            TextBuf_AddBytes(&masked, p, static_cast<LONG>(length));
        p += length;
    }
    // Data is null when a growth failed on the way; then nothing is logged rather than half a
    // request.
    if (masked.Data)
        Notice(in, NOTICE_REQUEST, masked.Data);
    TextBuf_Free(&masked);
}

// One entry per file part, in the order of the form. File is 0 and Size 0 when the file has no
// name, can't be opened or can't be measured; the part then still goes out, with empty contents.
struct UploadFile {
    BPTR File;
    QUAD Size;
};

// The pseudo-random numbers of the boundary; the seed lives in the fetch.
LONG BoundaryDigits(HttpInstance *in, ULONG range) { return static_cast<LONG>(RangeRand(&in->Rand, range)); }

// Must start out zeroed, since CloseUploadFiles runs on it even when PrepareMultipart was not
// called or gave up halfway.
struct Body {
    // Either a plain text...
    CONST_STRPTR Text;
    // Bytes of Text without its NUL; used for the plain body only.
    LONG TextLength;
    // ...or a multipart form.
    bool Multipart;
    // Holds the dashes, 5 + 4 + 4 = 13 digits and the NUL. A longer format in PrepareMultipart
    // needs a longer array.
    char Boundary[48];
    // Pairs of a tag and a value, so pair i has its tag at 2 * i and its value at 2 * i + 1. The
    // array comes from the request object and is not freed here.
    IPTR *Parts;
    LONG Pairs;
    // From the instance's pool, owned by this struct until CloseUploadFiles.
    UploadFile *Files;
    LONG FileCount;
    // The bytes of the body, as announced in Content-length and as the total of the upload
    // progress.
    QUAD Length;
};

// Clears the array and the count after releasing them, so a second call does nothing. It serves
// the error path of SendRequest as well as the normal end.
void CloseUploadFiles(HttpInstance *in, Body *body)
{
    DOSIFace *dos = in->Base.IDOS;
    for (LONG i = 0; i < body->FileCount; ++i)
        if (body->Files[i].File)
            dos->Close(dos, body->Files[i].File);
    if (body->Files)
        CV_FreeVecPooled(PoolOf(in), body->Files);
    body->Files = nullptr;
    body->FileCount = 0;
}

// A null text counts as 0 bytes, which matches the put of SendMultipart: it sends nothing for
// null.
LONG Len(CONST_STRPTR text) { return text ? static_cast<LONG>(std::strlen(text)) : 0; }

// Opens every file of the form and takes its size, so that the length sent
// is the length of what follows.
LONG PrepareMultipart(HttpInstance *in, Body *body)
{
    // The ranges keep each number within its field width, so the zero padding yields 13 digits
    // every time.
    CV_SPrintf(body->Boundary, "---------------------------%05ld%04ld%04ld", BoundaryDigits(in, 65535),
               BoundaryDigits(in, 10000), BoundaryDigits(in, 10000));
    body->Parts = reinterpret_cast<IPTR *>(Net_GetAttr(in->Request, CVA_ProtoRequest_Parts));
    body->Pairs = static_cast<LONG>(Net_GetAttr(in->Request, CVA_ProtoRequest_PartCount));
    // Without an array the count means nothing; with 0 pairs the loops here and in SendMultipart
    // do not touch Parts.
    if (!body->Parts)
        body->Pairs = 0;
    DOSIFace *dos = in->Base.IDOS;
    // Counts first, as the array is allocated in one piece. The second loop can step over a 0x0C
    // pair when it takes it for a file name, so this is an upper bound for FileCount, not its
    // final value.
    LONG files = 0;
    for (LONG i = 0; i < body->Pairs; ++i)
        if (body->Parts[2 * i] == 0x0C)
            ++files;
    if (files) {
        body->Files = static_cast<UploadFile *>(CV_AllocVecPooled(PoolOf(in), static_cast<ULONG>(files * sizeof(UploadFile))));
        if (!body->Files)
            return PROTOERR_NOMEM;
        // Zeroed entries have File 0, which CloseUploadFiles skips.
        std::memset(body->Files, 0, static_cast<size_t>(files) * sizeof(UploadFile));
    }
    // As a QUAD it makes the sums below 64 bit wide, so files of several gigabytes add up
    // correctly.
    const QUAD b = Len(body->Boundary);
    QUAD length = 0;
    for (LONG i = 0; i < body->Pairs; ++i) {
        // A file is the pair 0x0C with the disposition, an optional pair 0x0E with the type, then
        // a pair with the file name. The name is known by its place alone; its tag is not looked
        // at.
        IPTR tag = body->Parts[2 * i];
        if (tag == 0x0C) {
            auto disposition = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * i + 1]);
            CONST_STRPTR type = nullptr;
            bool typed = false;
            if (i + 1 < body->Pairs && body->Parts[2 * (i + 1)] == 0x0E) {
                type = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                typed = true;
                // The extra steps of i consume the pairs that belong to this part, so that the
                // loop does not read them as parts of their own.
                ++i;
            }
            CONST_STRPTR name = nullptr;
            if (i + 1 < body->Pairs) {
                name = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                ++i;
            }
            // FileCount grows before the open, so the entry is in reach of CloseUploadFiles from
            // here on. SendMultipart finds it again by the same order.
            UploadFile &f = body->Files[body->FileCount++];
            f.File = name ? dos->Open(dos, name, MODE_OLDFILE) : 0;
            f.Size = 0;
            if (f.File) {
                // Seek returns the position before the move. For a file of 1000 bytes the first
                // call gives 0 and goes to the end, the second gives 1000 and goes back to the
                // start, where the upload begins to read.
                QUAD end = -1;
                if (dos->Seek(dos, f.File, 0, OFFSET_END) >= 0)
                    end = dos->Seek(dos, f.File, 0, OFFSET_BEGINNING);
                // A file that can't be measured can't be announced, so it is handled like one that
                // did not open.
                if (end < 0) {
                    dos->Close(dos, f.File);
                    f.File = 0;
                } else {
                    f.Size = end;
                }
            }
            // The constants are the fixed text SendMultipart puts around the data. Typed: 2 for
            // the dashes, 23 for the disposition header with the CRLF before it, 2 for its line
            // end, 14 for "Content-Type: ", 4 for the empty line, 2 for the end: 47. Untyped, 42
            // for the complete default type header replaces the 14 + 4: 71. A change to the text
            // there must change these too.
            if (typed)
                length += b + Len(disposition) + Len(type) + f.Size + 47;
            else
                length += b + Len(disposition) + f.Size + 71;
        } else if (tag == 0x0F) {
            auto disposition = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * i + 1]);
            CONST_STRPTR value = nullptr;
            if (i + 1 < body->Pairs) {
                value = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                ++i;
            }
            // 2 + 23 + 4 + 2 = 31, as above but with no type header. A disposition of 30
            // characters with a value of 5 thus adds b + 66.
            length += b + Len(disposition) + Len(value) + 31;
        }
    }
    // The closing line is the boundary with two dashes on either side and a CRLF: 2 + 2 + 2 = 6.
    body->Length = length + b + 6;
    body->Multipart = true;
    return 0;
}

// Sends the multipart body; 0 or the ProtoError.
LONG SendMultipart(HttpInstance *in, Body *body)
{
    DOSIFace *dos = in->Base.IDOS;
    // Counts each byte written, headers included, so that the progress can reach body->Length.
    QUAD sent = 0;
    LONG fileIndex = 0;
    // Empty text is a success without a write. That leaves a result of 0 or less from WriteAll to
    // mean failure, and lets the calls be chained with &&.
    auto put = [&](CONST_STRPTR text) -> bool {
        LONG n = Len(text);
        if (n == 0)
            return true;
        if (WriteAll(in, text, n) <= 0)
            return false;
        sent += n;
        return true;
    };
    auto progress = [&]() {
        if (in->Response.Owner)
            DoMethod(in->Response.Owner, CVM_ProtoStatus, PROTOSTATUS_UPLOAD, static_cast<IPTR>(sent),
                     static_cast<IPTR>(body->Length));
    };
    UBYTE *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), kUploadBufferSize));
    if (!buffer)
        return PROTOERR_NOMEM;
    LONG result = 0;
    // Must step through the pairs exactly as PrepareMultipart did. A different skip would shift
    // fileIndex to the wrong file and break the announced length.
    for (LONG i = 0; i < body->Pairs && result == 0; ++i) {
        IPTR tag = body->Parts[2 * i];
        auto data = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * i + 1]);
        if (tag == 0x0C) {
            CONST_STRPTR type = nullptr;
            bool typed = false;
            if (i + 1 < body->Pairs && body->Parts[2 * (i + 1)] == 0x0E) {
                type = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                typed = true;
                ++i;
            }
            // Steps over the file name; the file is open already.
            if (i + 1 < body->Pairs)
                ++i;
            UploadFile &f = body->Files[fileIndex++];
            // The && chain stops at the first failed write, so nothing follows a gap in the
            // stream.
            bool ok = put("--") && put(body->Boundary) && put("\r\nContent-Disposition: ") && put(data) && put("\r\n");
            if (ok && typed)
                ok = put("Content-Type: ") && put(type) && put("\r\n\r\n");
            else if (ok)
                ok = put("Content-Type: application/octet-stream\r\n\r\n");
            // The size measured at the start is the limit: bytes added to the file since then are
            // not sent, as they are not part of Content-length. A file that did not open has size
            // 0 and skips the loop.
            QUAD left = f.Size;
            while (ok && f.File && left > 0) {
                progress();
                LONG want = left < kUploadBufferSize ? static_cast<LONG>(left) : kUploadBufferSize;
                LONG got = dos->Read(dos, f.File, buffer, want);
                if (got <= 0) {
                    // The file changed under the upload: what was announced
                    // cannot be sent.
                    result = PROTOERR_NOMEM;
                    in->Response.Broken = 1;
                    break;
                }
                if (WriteAll(in, buffer, got) <= 0) {
                    ok = false;
                    break;
                }
                sent += got;
                left -= got;
            }
            // Leaves before SocketError is asked, because the reading failed here and not the
            // connection.
            if (result)
                break;
            if (ok)
                ok = put("\r\n");
            if (!ok)
                result = SocketError(in, false);
        } else if (tag == 0x0F) {
            CONST_STRPTR value = nullptr;
            if (i + 1 < body->Pairs) {
                value = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                ++i;
            }
            bool ok = put("--") && put(body->Boundary) && put("\r\nContent-Disposition: ") && put(data) &&
                      put("\r\n\r\n") && put(value) && put("\r\n");
            if (!ok)
                result = SocketError(in, false);
            else if ((i + 1) % 4 == 0)
                progress();
        }
    }
    // The closing line goes out only after complete parts; after an error it would make a cut body
    // look finished.
    if (result == 0 && !(put("--") && put(body->Boundary) && put("--\r\n")))
        result = SocketError(in, false);
    CV_FreeVecPooled(PoolOf(in), buffer);
    return result;
}

// Builds and sends the request. 0, or the ProtoError (also in IoErr);
// *stale tells that a kept connection failed at once.
LONG SendRequest(HttpInstance *in, CONST_STRPTR referrer, CONST_STRPTR ifModifiedSince, CONST_STRPTR entityTag,
                 bool *stale)
{
    *stale = false;
    // Without a request object there is no view and the request is a plain GET. A POST therefore
    // implies that in->Request is set, which the body code below relies on.
    ProtoRequestView *view = in->Request ? RequestView(in->Request) : nullptr;
    bool post = view && view->Method == PROTOMETHOD_POST;
    TextBuf req;
    if (!TextBuf_Init(&req, 64, 32, PoolOf(in)))
        return PROTOERR_NOMEM;

    TextBuf_AddString(&req, post ? "POST " : "GET ");
    // Inside a tunnel the server itself reads the request, so it gets the short form and no proxy
    // credentials.
    bool viaProxy = in->UseProxy && !in->Tunnel;
    if (viaProxy) {
        // A proxy gets the absolute form, without user, password or fragment.
        TextBuf_AddString(&req, CV_HTTPS ? "https://" : "http://");
        Url_EscapePath(&req, in->Host);
        if (in->PortText) {
            TextBuf_AddChar(&req, ':');
            TextBuf_AddString(&req, in->PortText);
        }
    }
    Url_EscapePath(&req, in->Path);
    TextBuf_AddString(&req, " HTTP/1.1\r\n");
    if (view && (view->Flags & PROTOREQ_NOCACHE))
        TextBuf_AddString(&req, "Pragma: no-cache\r\n");
    if (viaProxy) {
        // Credentials from a login take precedence over the configured ones.
        CONST_STRPTR cred = in->LoginProxyCredentials ? in->LoginProxyCredentials : in->ProxyCredentials;
        if (cred)
            TextBuf_Printf(&req, "Proxy-Authorization: Basic %s\r\n", cred);
    }
    // The owner is asked only while no credentials are known. The result stays in the instance, so
    // a later request on it does not ask again. Path + 1 leaves out the leading slash.
    if (!in->ServerCredentials && in->Owner) {
        auto *login = reinterpret_cast<ProtoLogin *>(DoMethod(in->Owner, CVM_ProtoObtainLogin, in->Host,
                                                              static_cast<IPTR>(in->Port), in->Path + 1,
                                                              static_cast<IPTR>(LOGINKIND_PREEMPTIVE | 0x40),
                                                              in->UrlUser, static_cast<IPTR>(0)));
        // Both null and -1 mean that there is no login to use or release. A real one is released
        // after its user and password have been read, even if one of them was missing.
        if (login && reinterpret_cast<SIPTR>(login) != -1) {
            if (login->User && login->Password)
                in->ServerCredentials = Base64_Credentials(PoolOf(in), login->User, login->Password);
            DoMethod(in->Owner, CVM_ProtoReleaseLogin);
        }
    }
    if (in->ServerCredentials)
        TextBuf_Printf(&req, "Authorization: Basic %s\r\n", in->ServerCredentials);
    // The conditional headers belong to a GET. A value that SafeHeaderValue refuses costs only its
    // header; the request still goes out.
    if (!post) {
        if (ifModifiedSince && SafeHeaderValue(ifModifiedSince))
            TextBuf_Printf(&req, "If-Modified-Since: %s\r\n", ifModifiedSince);
        if (entityTag && SafeHeaderValue(entityTag))
            TextBuf_Printf(&req, "If-None-Match: %s\r\n", entityTag);
    }
    TextBuf_Printf(&req, "Host: %s", in->Host);
    if (in->PortText)
        TextBuf_Printf(&req, ":%s", in->PortText);
    TextBuf_AddString(&req, "\r\n");
    TextBuf_AddString(&req, Option(in, OPT_KEEPALIVE) ? "Connection: keep-alive\r\n" : "Connection: close\r\n");

    LONG identity = view ? view->DefaultIdentity : 0;
    if (in->Request)
        identity = static_cast<LONG>(DoMethod(in->Request, CVM_ProtoRequest_GetValue, static_cast<IPTR>(0x26),
                                              static_cast<SIPTR>(identity)));
    CONST_STRPTR agent = Host(in)->Host_GetUserAgent(Host(in), identity, 1);
    TextBuf_AddString(&req, "User-Agent: ");
    if (agent)
        TextBuf_AddString(&req, agent);
    // Any identity but 0 and 8 gets the text of identity 8 appended: identity 3 sends agent 3, a
    // space and agent 8.
    if (identity != 8 && identity != 0) {
        CONST_STRPTR own = Host(in)->Host_GetUserAgent(Host(in), 8, 1);
        if (own) {
            TextBuf_AddChar(&req, ' ');
            TextBuf_AddString(&req, own);
        }
    }
    TextBuf_AddString(&req, "\r\n");

    // The language string belongs to the preferences, so it is used up before the unlock.
    CVPrefs *prefs = Host(in)->Host_LockPrefs(Host(in));
    if (prefs) {
        CONST_STRPTR language = prefs->AcceptLanguage;
        bool gzip = prefs->OfferGzip, deflate = prefs->OfferDeflate;
        if (language && SafeHeaderValue(language))
            TextBuf_Printf(&req, "Accept-Language: %s\r\n", language);
        // A resumed transfer offers no compression: its offset counts plain bytes, and a range of
        // a compressed form would not continue them.
        if (!in->ResumeOffset && !(view && (view->Flags & PROTOREQ_NOCOMPRESSION)) && (gzip || deflate)) {
            TextBuf_AddString(&req, "Accept-Encoding: ");
            if (gzip)
                TextBuf_AddString(&req, "gzip");
            if (gzip && deflate)
                TextBuf_AddString(&req, ", ");
            if (deflate)
                TextBuf_AddString(&req, "deflate");
            TextBuf_AddString(&req, "\r\n");
        }
    }
    Host(in)->Host_UnlockPrefs(Host(in));
    // An offset of 1000 asks for "bytes=1000-", from the byte at 1000 to the end. With 0 the whole
    // resource is wanted and the header is left out.
    if (in->ResumeOffset)
        TextBuf_Printf(&req, "Range: bytes=%lld-\r\n", in->ResumeOffset);
    if (in->Request) {
        auto cookies = reinterpret_cast<STRPTR>(
            DoMethod(in->Request, CVM_ProtoRequest_GetCookies, in->Host, in->Path, static_cast<IPTR>(CV_HTTPS)));
        if (cookies) {
            if (CookieSendable(cookies))
                TextBuf_Printf(&req, "Cookie: %s\r\n", cookies);
            // The text is given back whether it was sent or not.
            DoMethod(in->Request, CVM_ProtoReleaseText, cookies);
        }
    }
    TextBuf_AddString(&req, "Accept: text/html;level=3\r\nAccept: text/html;version=3.0\r\nAccept: */*\r\n");
    if (Option(in, OPT_SEND_DNT))
        TextBuf_AddString(&req, "DNT: 1\r\n");
#if !CV_HTTPS
    if (Option(in, OPT_UPGRADE_INSECURE) && strcasecmp(in->Host, "localhost") == 0)
        TextBuf_AddString(&req, "Upgrade-Insecure-Requests: 1\r\n");
#endif
    if (referrer && Option(in, OPT_SEND_REFERER) && SafeHeaderValue(referrer))
        TextBuf_Printf(&req, "Referer: %s\r\n", referrer);
    // Logged before the content headers are added, so type, length and body of a POST are not in
    // this entry.
    if (LogRequests(in) && req.Data)
        LogRequest(in, req.Data);

    Body body{};
    LONG code = 0;
    if (!post) {
        // The empty line ends the header block. Each POST branch below adds its own, together with
        // the length.
        TextBuf_AddString(&req, "\r\n");
    } else {
        auto type = reinterpret_cast<CONST_STRPTR>(DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x11)));
        auto text = reinterpret_cast<CONST_STRPTR>(DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x12)));
        if (type && text) {
            body.Text = text;
            body.TextLength = Len(text);
            body.Length = body.TextLength;
            if (SafeHeaderValue(type))
                TextBuf_Printf(&req, "Content-type: %s\r\n", type);
            TextBuf_Printf(&req, "Content-length: %ld\r\n\r\n", body.TextLength);
        } else if (!DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x0F)) &&
                   !DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x0C))) {
            body.Text = "lose\r\n";
            body.TextLength = 6;
            body.Length = 6;
            TextBuf_AddString(&req, "Content-type: lose\r\nContent-length: 6\r\n\r\n");
        } else {
            // A failure may leave files open; the common error exit below closes them.
            code = PrepareMultipart(in, &body);
            if (code == 0)
                TextBuf_Printf(&req, "Content-type: multipart/form-data; boundary=%s\r\nContent-length: %lld\r\n\r\n",
                               body.Boundary, body.Length);
        }
        if (code == 0 && body.Length == 0)
            code = PROTOERR_NOMEM;
    }
    // The results of the many appends above are not checked one by one. A failed growth leaves
    // Data null and later appends do nothing, so this single test covers them all.
    if (code == 0 && !req.Data)
        code = PROTOERR_NOMEM;
    if (code) {
        CloseUploadFiles(in, &body);
        TextBuf_Free(&req);
        return code;
    }

    Status(in, PROTOSTATUS_SENDING);
    LONG written = WriteAll(in, req.Data, req.Length);
    if (written < 0 || (written == 0 && req.Length > 0 && !post)) {
        if (LogRequests(in))
            LogRequest(in, req.Data);
        // A break is tested first, so that a stop by the user on a kept connection is not reported
        // as stale.
        LONG e = SocketCtx_Errno(in->Ctx);
        if (e == 4 || BreakPending())
            code = PROTOERR_BREAK;
        else if (in->Pooled)
            *stale = true, code = PROTOERR_SOCKET + e;
        else if (!post && (e == 32 || e == 54 || e == 57))
            code = PROTOERR_SOCKET + e;
        else
            code = SocketError(in, in->UseProxy);
    } else if (post && written > 0) {
        // The body follows only once the header block is written. SendMultipart reads the files
        // that PrepareMultipart opened, so they are closed after it.
        if (body.Multipart)
            code = SendMultipart(in, &body);
        else if (WriteAll(in, body.Text, body.TextLength) <= 0)
            code = SocketError(in, false);
    }
    CloseUploadFiles(in, &body);
    TextBuf_Free(&req);
    return code;
}

}  // namespace cvhttp
