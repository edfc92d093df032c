// The HTTP handlers' reply: the status line, the header block and what each
// header sets, the decision per status and the early body bytes.
#include "protocols/http/httpinstance.h"

namespace cvhttp {

// ---------------------------------------------------------------- the reply

enum HeaderIndex {
    H_OTHER = 0, H_SERVER, H_CONTENT_TYPE, H_DATE, H_LAST_MODIFIED, H_CONTENT_LENGTH, H_LOCATION, H_URI,
    H_WWW_AUTHENTICATE, H_PROXY_AUTHENTICATE, H_MIME_VERSION, H_SET_COOKIE, H_CONTENT_DISPOSITION, H_REFRESH,
    H_CONTENT_ENCODING, H_ETAG, H_EXPIRES, H_CACHE_CONTROL, H_TRANSFER_ENCODING, H_CONNECTION,
};

struct HeaderName {
    char Name[24];
    HeaderIndex Index;
};

constexpr HeaderName kHeaders[] = {
    {"Server:", H_SERVER}, {"Date:", H_DATE}, {"Content-type:", H_CONTENT_TYPE},
    {"Last-modified:", H_LAST_MODIFIED}, {"Content-length:", H_CONTENT_LENGTH}, {"Location:", H_LOCATION},
    {"URI:", H_URI}, {"WWW-authenticate:", H_WWW_AUTHENTICATE}, {"Proxy-Authenticate:", H_PROXY_AUTHENTICATE},
    {"MIME-Version:", H_MIME_VERSION}, {"Set-Cookie:", H_SET_COOKIE},
    {"Content-Disposition:", H_CONTENT_DISPOSITION}, {"Refresh:", H_REFRESH},
    {"Content-Encoding:", H_CONTENT_ENCODING}, {"ETag:", H_ETAG}, {"Expires:", H_EXPIRES},
    {"Cache-Control:", H_CACHE_CONTROL}, {"Transfer-Encoding:", H_TRANSFER_ENCODING},
    {"Connection:", H_CONNECTION},
};

STRPTR TrimSpaces(STRPTR value)
{
    while (*value == ' ')
        ++value;
    size_t n = std::strlen(value);
    while (n > 0 && value[n - 1] == ' ')
        value[--n] = 0;
    return value;
}

// The index of a header line and its value (NULL: none), trimmed in place.
HeaderIndex ParseHeaderLine(STRPTR line, STRPTR *value)
{
    for (const HeaderName &h : kHeaders) {
        if (StartsWithI(line, h.Name)) {
            *value = TrimSpaces(line + std::strlen(h.Name));
            return h.Index;
        }
    }
    STRPTR colon = std::strchr(line, ':');
    *value = colon ? TrimSpaces(colon + 1) : nullptr;
    return H_OTHER;
}

bool IsRedirect(LONG s) { return s == 301 || s == 302 || s == 303 || s == 307; }

LONG SetRedirect(HttpInstance *in, CONST_STRPTR value)
{
    APTR pool = PoolOf(in);
    STRPTR copy = CV_StrDupPooled(pool, value);
    if (!copy)
        return PROTOERR_NOMEM;
    STRPTR v = copy;
    size_t n = std::strlen(v);
    if (n >= 2 && v[0] == '<' && v[n - 1] == '>') {
        v[n - 1] = 0;
        ++v;
    }
    STRPTR absolute = Host(in)->Host_ResolveURL(Host(in), pool, v, in->GivenURL);
    CV_FreeVecPooled(pool, copy);
    if (!absolute)
        return PROTOERR_NOMEM;
    STRPTR host, path;
    if (!Url_Parse(pool, absolute, &host, &path)) {
        CV_FreeVecPooled(pool, absolute);
        return PROTOERR_NOMEM;
    }
    bool empty = !*host;
    CV_FreeVecPooled(pool, host);
    CV_FreeVecPooled(pool, path);
    if (empty) {
        CV_FreeVecPooled(pool, absolute);
        SetError(in, PROTOERR_REDIRECTHOST);
        return 0;
    }
    // A repeated Location replaces the earlier target.
    if (in->Redirect)
        CV_FreeVecPooled(pool, in->Redirect);
    in->Redirect = absolute;
    return 0;
}

// A Content-length value: digits, or a list of equal digit values. -1 for
// anything else.
QUAD ContentLengthValue(CONST_STRPTR value)
{
    QUAD result = -1;
    CONST_STRPTR p = value;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p < '0' || *p > '9')
            return -1;
        QUAD v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v > (0x7FFFFFFFFFFFFFFFLL - 9) / 10)
                return -1;
            v = v * 10 + (*p++ - '0');
        }
        if (result >= 0 && v != result)
            return -1;
        result = v;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            return result;
        if (*p++ != ',')
            return -1;
    }
}

// Whether the last coding of a Transfer-Encoding list is chunked, as a whole
// token in any case.
bool FinalCodingIsChunked(CONST_STRPTR value)
{
    CONST_STRPTR last = std::strrchr(value, ',');
    last = last ? last + 1 : value;
    while (*last == ' ' || *last == '\t')
        ++last;
    size_t n = std::strcspn(last, " \t;");
    if (n != 7 || strncasecmp(last, "chunked", 7) != 0)
        return false;
    last += n;
    while (*last == ' ' || *last == '\t')
        ++last;
    return *last == 0;
}

// A header that repeats replaces the copy of its earlier value.
LONG ReplaceHeaderText(HttpInstance *in, STRPTR *field, CONST_STRPTR value)
{
    STRPTR copy = CV_StrDupPooled(PoolOf(in), value);
    if (!copy)
        return PROTOERR_NOMEM;
    if (*field)
        CV_FreeVecPooled(PoolOf(in), *field);
    *field = copy;
    return 0;
}

// Only the last path component of a proposed file name is passed on.
void FileNameNotice(HttpInstance *in, STRPTR value)
{
    STRPTR at = CV_StrIStr(value, "filename=");
    if (!at)
        return;
    STRPTR name = at + 9;
    STRPTR end;
    if (*name == '"') {
        ++name;
        end = std::strchr(name, '"');
        if (!end)
            end = name + std::strlen(name);
    } else {
        end = name + std::strcspn(name, ";");
    }
    char saved = *end;
    *end = 0;
    STRPTR last = name;
    for (STRPTR p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            last = p + 1;
    if (*last && std::strcmp(last, ".") != 0 && std::strcmp(last, "..") != 0)
        Notice(in, NOTICE_FILENAME, last);
    *end = saved;
}

LONG HeaderEffect(HttpInstance *in, HeaderIndex index, STRPTR line, STRPTR value)
{
    ProtoResponse *r = &in->Response;
    APTR pool = PoolOf(in);
    switch (index) {
    case H_CONTENT_TYPE: {
        STRPTR copy = CV_StrDupPooled(pool, value);
        if (!copy)
            return PROTOERR_NOMEM;
        STRPTR semi = std::strchr(copy, ';');
        if (semi) {
            *semi = 0;
            STRPTR cs = CV_StrIStr(semi + 1, "charset=");
            if (cs) {
                cs += 8;
                while (*cs == ' ' || *cs == '\t')
                    ++cs;
                if (*cs && *cs != ';') {
                    r->Charset = CV_StrDupSpanPooled(pool, cs, "; ");
                    if (!r->Charset)
                        return PROTOERR_NOMEM;
                }
            }
        }
        STRPTR t = copy;
        while (*t == ' ' || *t == '\t')
            ++t;
        size_t n = std::strlen(t);
        while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t'))
            t[--n] = 0;
        r->ContentType = t;
        break;
    }
    case H_DATE:
        // Until a Date came, the field may share the Last-modified copy.
        if (r->Date == r->LastModified)
            r->Date = nullptr;
        return ReplaceHeaderText(in, &r->Date, value);
    case H_LAST_MODIFIED: {
        bool shared = r->Date && r->Date == r->LastModified;
        if (LONG c = ReplaceHeaderText(in, &r->LastModified, value))
            return c;
        if (!r->Date || shared)
            r->Date = r->LastModified;
        break;
    }
    case H_CONTENT_LENGTH: {
        // Digits only; repeated equal values are one value, conflicting
        // ones leave no length to trust.
        QUAD length = ContentLengthValue(value);
        if (length < 0 || (in->LengthSeen && length != in->LengthValue))
            return PROTOERR_FRAMING;
        in->LengthSeen = TRUE;
        in->LengthValue = length;
        if (!in->Chunked && !in->CodingNotChunked) {
            r->ContentLength = length;
            in->Expected = length;
        }
        break;
    }
    case H_LOCATION:
        return SetRedirect(in, value);
    case H_URI:
        if (!in->Redirect)
            return SetRedirect(in, value);
        break;
    case H_WWW_AUTHENTICATE:
    case H_PROXY_AUTHENTICATE: {
        if (in->Status != 401 && in->Status != 407)
            break;
        TokenScan ts;
        TokenScan_Init(&ts, value);
        STRPTR scheme = TokenScan_Next(&ts);
        LONG code = 0;
        // Only Basic credentials are ever sent; another scheme's challenge
        // is one this fetch cannot meet.
        if (scheme && strcasecmp(scheme, "Basic") == 0) {
            in->Challenge = TRUE;
            STRPTR second = TokenScan_Next(&ts);
            if (second && StartsWithI(second, "realm=")) {
                STRPTR realm = Http_ParseRealm(pool, second + 6);
                if (!realm)
                    code = PROTOERR_NOMEM;
                else if (!Http_RealmUnterminated(realm))
                    in->Realm = realm;
            }
        }
        TokenScan_End(&ts);
        return code;
    }
    case H_SET_COOKIE: {
        if (!in->Request)
            break;
        STRPTR dir = CV_StrDupSpanPooled(pool, in->Path, "?");
        if (!dir)
            return PROTOERR_NOMEM;
        STRPTR slash = std::strrchr(dir, '/');
        if (slash && slash[1])
            slash[1] = 0;
        DoMethod(in->Request, CVM_ProtoRequest_SetCookie, value, in->Host, dir, in->Owner);
        CV_FreeVecPooled(pool, dir);
        break;
    }
    case H_CONTENT_DISPOSITION:
        FileNameNotice(in, value);
        break;
    case H_REFRESH:
        Notice(in, NOTICE_REFRESH, value);
        break;
    case H_CONTENT_ENCODING:
        return ReplaceHeaderText(in, &r->ContentEncoding, value);
    case H_ETAG:
        return ReplaceHeaderText(in, &r->EntityTag, value);
    case H_EXPIRES:
        return ReplaceHeaderText(in, &r->Expires, value);
    case H_CACHE_CONTROL:
        if (STRPTR age = CV_StrIStr(value, "max-age=")) {
            age += 8;
            while (*age == ' ')
                ++age;
            r->MaxAge = std::atoi(age);
        }
        break;
    case H_TRANSFER_ENCODING:
        if (strcasecmp(value, "identity") == 0)
            break;
        if (FinalCodingIsChunked(value)) {
            in->Chunked = 1;
            r->ContentLength = -1;
            in->Expected = -1;
        } else {
            // Another final coding: the body runs to the close, whatever
            // length was announced.
            in->Chunked = 0;
            in->Expected = -1;
            r->ContentLength = -1;
            in->LengthSeen = FALSE;
            in->CodingNotChunked = TRUE;
        }
        break;
    case H_CONNECTION:
        if (CV_StrIStr(value, "close"))
            in->KeepAlive = 0;
        else if (CV_StrIStr(value, "keep-alive") && Option(in, OPT_KEEPALIVE))
            in->KeepAlive = 1;
        break;
    case H_OTHER:
        if (StartsWithI(line, "Content-Range:")) {
            STRPTR p = CV_StrIStr(value, "bytes");
            if (p) {
                p += 5;
                while (*p == ' ' || *p == '=')
                    ++p;
                if (*p >= '0' && *p <= '9')
                    in->RangeStart = std::strtoll(p, nullptr, 10);
            }
        }
        break;
    default:
        break;
    }
    return 0;
}


// The early body bytes from the response reader.
LONG ReadEarly(HttpInstance *in)
{
    LONG got = 0;
    if (in->Chunked) {
        got = ChunkReader_Read(&in->Chunks, in->Early, 16);
        if (got < 0)
            return -ChunkFailure(in);
        if (got == 0)
            in->BodyEnded = TRUE;
    } else if (in->Expected != 0) {
        // Never ask for more than the body holds: on a kept connection more
        // would wait for the server to give up.
        LONG want = 16;
        if (in->Expected > 0 && in->Expected < want)
            want = static_cast<LONG>(in->Expected);
        got = ByteReader_Read(&in->Reader, in->Early, want);
        if (got < 0)
            return -SocketError(in, false);
        if (got < want && in->Expected > 0) {
            // Fewer than announced: the body was cut.
            in->Response.Broken = 1;
            in->ToClose = TRUE;
        }
        if (got < want)
            in->BodyEnded = TRUE;
    } else {
        in->BodyEnded = TRUE;
    }
    in->EarlyData = in->Early;
    in->EarlyTotal = got;
    in->EarlyPos = 0;
    in->Response.EarlyBytes = in->Early;
    in->Response.EarlyCount = got;
    return got;
}

// A line of the reply that is already body (HTTP/0.9, or markup among the
// headers) becomes the early bytes.
LONG LineAsBody(HttpInstance *in)
{
    STRPTR line = LineReader_RestoreEnd(&in->Lines);
    if (!line)
        return PROTOERR_LINEMEM;
    LONG length = in->Lines.Line.Length;
    if (length >= 16) {
        in->EarlyData = reinterpret_cast<UBYTE *>(line);
        in->EarlyTotal = length;
        in->Response.EarlyBytes = in->EarlyData;
        in->Response.EarlyCount = 16;
    } else {
        std::memcpy(in->Early, line, static_cast<size_t>(length));
        LONG got = 0;
        LONG want = 16 - length;
        if (in->Expected >= 0 && in->Expected - length < want)
            want = in->Expected - length > 0 ? static_cast<LONG>(in->Expected - length) : 0;
        if (want > 0)
            got = ByteReader_Read(&in->Reader, in->Early + length, want);
        if (got < 0)
            return SocketError(in, false);
        in->EarlyData = in->Early;
        in->EarlyTotal = length + got;
        in->Response.EarlyBytes = in->Early;
        in->Response.EarlyCount = length + got;
    }
    in->EarlyPos = 0;
    // These bytes are all the reader held before the rest of the body; the
    // body of a 0.9 reply runs to the close.
    if (in->ProtoLevel == 0)
        in->ToClose = TRUE;
    return 0;
}

bool StatusAccepted(HttpInstance *in, LONG s)
{
    switch (s) {
    case 200: case 204: case 301: case 302: case 303: case 304: case 307: case 401: case 407:
        return true;
    case 206:
        return in->ResumeOffset > 0;
    default:
        return false;
    }
}

// Fails the reply with a read error of the header block.
ReplyOutcome LineFailure(HttpInstance *in, LONG *code)
{
    *code = in->Lines.TooLong ? PROTOERR_STATUS : SocketError(in, false);
    return REPLY_FAIL;
}

// The status of a status line: exactly three digits after the first blank,
// ended by a blank or the end of the line; 0 when the line has no blank,
// -1 when the code is anything else.
LONG StatusCode(CONST_STRPTR line)
{
    CONST_STRPTR blank = std::strchr(line, ' ');
    if (!blank)
        return 0;
    CONST_STRPTR p = blank + 1;
    for (int i = 0; i < 3; ++i)
        if (p[i] < '0' || p[i] > '9')
            return -1;
    if (p[3] && p[3] != ' ')
        return -1;
    return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
}

// Counts a line of the reply against the bound of what may come before the
// body; false once the bound is passed.
bool WithinHeaderBlock(HttpInstance *in, LONG *total)
{
    *total += in->Lines.Line.Length + 2;
    return *total <= kMaxHeaderBlock;
}

ReplyOutcome ReadReply(HttpInstance *in, LONG *code)
{
    ProtoResponse *r = &in->Response;
    *code = 0;
    if (LogReplies(in))
        Notice(in, NOTICE_REPLYSTART, "");
    STRPTR line;
    LONG headerBytes = 0;
    int interim = 0;
    for (;;) {
        line = LineReader_Read(&in->Lines);
        if (!line) {
#if CV_HTTPS
            ClearTlsErrors(in);
#endif
            if (BreakPending() || SocketCtx_Errno(in->Ctx) == 4) {
                *code = PROTOERR_BREAK;
                return REPLY_FAIL;
            }
            if (in->Pooled && !in->Lines.TooLong)
                return REPLY_RESTART_STALE;
            return LineFailure(in, code);
        }
        if (!*line) {
            if (in->Pooled)
                return REPLY_RESTART_STALE;
            *code = PROTOERR_NOREPLY;
            return REPLY_FAIL;
        }
        Status(in, PROTOSTATUS_REPLY);
        if (!StartsWithI(line, "HTTP/")) {
            // On a kept connection this is what is left of an earlier reply.
            if (in->Pooled)
                return REPLY_RESTART_STALE;
            r->ContentType = CV_StrDupPooled(PoolOf(in), "text/html");
            if (!r->ContentType) {
                *code = PROTOERR_NOMEM;
                return REPLY_FAIL;
            }
            in->ProtoLevel = 0;
            in->KeepAlive = 0;
            *code = LineAsBody(in);
            return *code ? REPLY_FAIL : REPLY_DONE;
        }
        LONG status = StatusCode(line);
        if (LogReplies(in))
            Notice(in, NOTICE_REPLYLINE, line);
        if (status < 0) {
            *code = PROTOERR_FRAMING;
            return REPLY_FAIL;
        }
        if (status < 100 || status >= 200 || status == 101)
            break;
        if (++interim > kMaxInterimReplies || !WithinHeaderBlock(in, &headerBytes)) {
            *code = PROTOERR_REPLYSIZE;
            return REPLY_FAIL;
        }
        // An interim reply: its header block is skipped.
        for (;;) {
            STRPTR h = LineReader_Read(&in->Lines);
            if (!h)
                return LineFailure(in, code);
            if (!WithinHeaderBlock(in, &headerBytes)) {
                *code = PROTOERR_REPLYSIZE;
                return REPLY_FAIL;
            }
            if (!*h) {
                if (in->Lines.EndKind == LINEEND_EOF) {
                    *code = PROTOERR_NOREPLY;
                    return REPLY_FAIL;
                }
                break;
            }
        }
    }
    in->KeepAlive = Option(in, OPT_KEEPALIVE) && std::strncmp(line + 5, "1.1", 3) == 0;
    in->Status = StatusCode(line);
    LONG status = in->Status;
    if (!StatusAccepted(in, status)) {
        if (in->Request && (RequestView(in->Request)->Flags & PROTOREQ_ANYSTATUS)) {
            r->Cacheable = 0;
        } else {
            *code = status == 404 ? PROTOERR_NOTFOUND : PROTOERR_STATUS;
            return REPLY_FAIL;
        }
    }
    bool bodyless = status == 304 || status == 204;
    bool lineIsBody = false;
    WithinHeaderBlock(in, &headerBytes);
    for (;;) {
        line = LineReader_Read(&in->Lines);
        if (!line)
            return LineFailure(in, code);
        if (!WithinHeaderBlock(in, &headerBytes)) {
            *code = PROTOERR_REPLYSIZE;
            return REPLY_FAIL;
        }
        if (!*line) {
            if (in->Lines.EndKind == LINEEND_EOF) {
                in->Reader.Flags |= BYTEREADER_EOF;
                if (!(IsRedirect(status) || status == 304 || status == 204 || status == 401 || status == 407)) {
                    *code = PROTOERR_HEADEREOF;
                    return REPLY_FAIL;
                }
            }
            break;
        }
        if (*line == '<') {
            if (IsRedirect(status)) {
                if (in->Redirect)
                    break;
                continue;
            }
            if (status == 304 || status == 204 || status == 401 || status == 407)
                break;
            lineIsBody = true;
            break;
        }
        STRPTR value;
        HeaderIndex index = ParseHeaderLine(line, &value);
        if (!value)
            continue;
        if (LogReplies(in))
            Notice(in, NOTICE_REPLYLINE, line);
        LONG c = HeaderEffect(in, index, line, value);
        if (c) {
            *code = c;
            return REPLY_FAIL;
        }
    }
    if (!r->ContentType || !*r->ContentType || strcasecmp(r->ContentType, "(null)") == 0) {
        r->ContentType = CV_StrDupPooled(PoolOf(in), "text/html");
        if (!r->ContentType) {
            *code = PROTOERR_NOMEM;
            return REPLY_FAIL;
        }
    }
    if (bodyless) {
        // These statuses never carry a body, whatever their headers say.
        in->Chunked = 0;
        in->Expected = 0;
    } else if (!in->Chunked && in->Expected < 0) {
        // Neither a length nor chunks: the body ends with the connection.
        in->ToClose = TRUE;
    }
    if (lineIsBody) {
        *code = LineAsBody(in);
        return *code ? REPLY_FAIL : REPLY_DONE;
    }
#if CV_HTTPS
    if ((StartsWithI(r->ContentType, "text/") && !Option(in, OPT_CACHE_TEXT)) ||
        (StartsWithI(r->ContentType, "image/") && !Option(in, OPT_CACHE_IMAGES)))
        r->Cacheable = 0;
#endif
    if (in->ResumeOffset > 0) {
        // A 206 that does not start where the fetch resumes is no resume.
        bool resumed = status == 206 && in->RangeStart == in->ResumeOffset;
        if (!resumed && status != 401 && status != 407) {
            *code = GetError(in);
            return REPLY_FAIL;
        }
    }
    if (status == 304) {
        r->New = 0;
        in->BodyEnded = TRUE;
        return REPLY_DONE;
    }
    if (IsRedirect(status)) {
        if (in->Owner)
            DoMethod(in->Owner, CVM_ProtoStatus, PROTOSTATUS_REDIRECT, in->Redirect);
        if (!in->Redirect) {
            *code = GetError(in);
            return REPLY_FAIL;
        }
        r->RedirectTarget = in->Redirect;
        return REPLY_DONE;
    }
    if (status == 204) {
        *code = PROTOERR_NOCONTENT;
        return REPLY_FAIL;
    }
    if (status == 401 || status == 407) {
        bool refused = !in->Challenge;
        if (!refused) {
            r->URL = nullptr;
            ProtoLogin *login;
            if (status == 401) {
                IPTR kind = (in->Realm ? IPTR(0) : IPTR(LOGINKIND_NO_REALM)) | (in->Retried ? IPTR(LOGINKIND_REFUSED_BEFORE) : IPTR(0));
                login = reinterpret_cast<ProtoLogin *>(
                    DoMethod(in->Owner, CVM_ProtoObtainLogin, in->Host, static_cast<IPTR>(in->Port),
                             in->Realm ? in->Realm : in->Path + 1, kind, in->UrlUser, static_cast<IPTR>(0)));
            } else {
                if (!in->UseProxy) {
                    *code = PROTOERR_NOMEM;
                    return REPLY_FAIL;
                }
                IPTR kind = IPTR(LOGINKIND_PROXY) | (in->Retried ? IPTR(LOGINKIND_REFUSED_BEFORE) : IPTR(0));
                login = reinterpret_cast<ProtoLogin *>(DoMethod(in->Owner, CVM_ProtoObtainLogin, in->ProxyHost,
                                                                static_cast<IPTR>(in->ProxyPort), in->Realm, kind,
                                                                static_cast<IPTR>(0), static_cast<IPTR>(0)));
            }
            if (!login) {
                *code = PROTOERR_NOMEM;
                return REPLY_FAIL;
            }
            if (reinterpret_cast<SIPTR>(login) == -1) {
                refused = true;
            } else {
                STRPTR cred = login->User && login->Password
                                  ? Base64_Credentials(PoolOf(in), login->User, login->Password)
                                  : nullptr;
                DoMethod(in->Owner, CVM_ProtoReleaseLogin);
                if (status == 401)
                    in->ServerCredentials = cred;
                else
                    in->LoginProxyCredentials = cred;
                in->Retried = TRUE;
                return REPLY_RESTART_LOGIN;
            }
        }
        if (refused) {
            if (in->Request && (RequestView(in->Request)->Flags & PROTOREQ_ANYSTATUS) && r->ContentLength != 0) {
                r->Cacheable = 0;
            } else {
                *code = status == 401 ? PROTOERR_AUTH : PROTOERR_PROXYAUTH;
                return REPLY_FAIL;
            }
        }
    }
    LONG got = ReadEarly(in);
    if (got < 0) {
        *code = -got;
        return REPLY_FAIL;
    }
    if (got < 16) {
        if (status == 404) {
            *code = PROTOERR_NOTFOUND;
            return REPLY_FAIL;
        }
        if (status == 401) {
            *code = PROTOERR_AUTH;
            return REPLY_FAIL;
        }
        if (status == 407) {
            *code = PROTOERR_PROXYAUTH;
            return REPLY_FAIL;
        }
    }
    return REPLY_DONE;
}

}  // namespace cvhttp
