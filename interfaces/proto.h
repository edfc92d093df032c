// The contract between the host and every protocol handler: the "main"
// interface's vectors, the response record, the error codes and the host
// objects a fetch talks to.
#pragma once

#include "interfaces/ihost.h"

// ---------------------------------------------------------------- response record

struct ProtoResponse {
    STRPTR RedirectTarget;   // +0x00
    UBYTE Cacheable;         // +0x04
    UBYTE pr_Byte5;          // +0x05
    UBYTE New;               // +0x06 0 after 304 Not Modified
    UBYTE Broken;            // +0x07
    STRPTR ContentType;      // +0x08
    IPTR pr_Word0C;          // +0x0C
    QUAD ContentLength;      // +0x10 -1 when unknown
    UBYTE *EarlyBytes;       // +0x18
    LONG EarlyCount;         // +0x1C at most 16
    STRPTR Date;             // +0x20
    STRPTR URL;              // +0x24
    IPTR pr_Word28;          // +0x28
    STRPTR Path;             // +0x2C
    STRPTR Host;             // +0x30
    STRPTR LastModified;     // +0x34
    STRPTR Charset;          // +0x38
    STRPTR ContentEncoding;  // +0x3C
    STRPTR EntityTag;        // +0x40
    // The mail handler's compose document gives the last words meanings of its
    // own: what it composed, and what the host wants sent.
    union {
        STRPTR Expires;      // +0x44
        STRPTR MailTo;
    };
    union {
        LONG MaxAge;         // +0x48 -1 when absent
        STRPTR MailSubject;
    };
    union {
        LONG Port;           // +0x4C
        STRPTR MailBody;
    };
    union {
        Object *Owner;       // +0x50
        STRPTR SendTo;
    };
    STRPTR SendSubject;      // +0x54
    STRPTR SendBody;         // +0x58
};
CV_ASSERT_OFFSET(ProtoResponse, Cacheable, 0x04);
CV_ASSERT_OFFSET(ProtoResponse, New, 0x06);
CV_ASSERT_OFFSET(ProtoResponse, Broken, 0x07);
CV_ASSERT_OFFSET(ProtoResponse, ContentType, 0x08);
CV_ASSERT_OFFSET(ProtoResponse, ContentLength, 0x10);
CV_ASSERT_OFFSET(ProtoResponse, EarlyBytes, 0x18);
CV_ASSERT_OFFSET(ProtoResponse, EarlyCount, 0x1C);
CV_ASSERT_OFFSET(ProtoResponse, Date, 0x20);
CV_ASSERT_OFFSET(ProtoResponse, URL, 0x24);
CV_ASSERT_OFFSET(ProtoResponse, Path, 0x2C);
CV_ASSERT_OFFSET(ProtoResponse, Host, 0x30);
CV_ASSERT_OFFSET(ProtoResponse, LastModified, 0x34);
CV_ASSERT_OFFSET(ProtoResponse, Charset, 0x38);
CV_ASSERT_OFFSET(ProtoResponse, ContentEncoding, 0x3C);
CV_ASSERT_OFFSET(ProtoResponse, EntityTag, 0x40);
CV_ASSERT_OFFSET(ProtoResponse, Expires, 0x44);
CV_ASSERT_OFFSET(ProtoResponse, MaxAge, 0x48);
CV_ASSERT_OFFSET(ProtoResponse, Port, 0x4C);
CV_ASSERT_OFFSET(ProtoResponse, Owner, 0x50);
CV_ASSERT_OFFSET(ProtoResponse, SendSubject, 0x54);
CV_ASSERT_OFFSET(ProtoResponse, SendBody, 0x58);

// ---------------------------------------------------------------- error codes

enum ProtoError : LONG {
    PROTOERR_OK = 0,
    PROTOERR_BREAK = 4,
    PROTOERR_NOMEM = 6,
    PROTOERR_NOSOCKETLIB = 8,
    PROTOERR_STATUS = 9,          // http: status not accepted; ftp/gopher: bad URL, line, receive
    PROTOERR_CONNECT = 10,        // ftp/gopher: not resolved, no socket, refused
    PROTOERR_NOTFOUND = 0x0B,
    PROTOERR_HOSTNAME = 0x0C,
    PROTOERR_PROXYNAME = 0x0D,
    PROTOERR_AUTH = 0x12,
    PROTOERR_PROXYAUTH = 0x13,
    PROTOERR_REDIRECTHOST = 0x15,
    PROTOERR_NOCONTENT = 0x1A,
    PROTOERR_NOREPLY = 0x1B,
    PROTOERR_HEADEREOF = 0x2F,
    PROTOERR_TLSHANDSHAKE = 0x31,
    PROTOERR_MAILNOBODY = 0x38,
    PROTOERR_MAILSEND = 0x39,
    PROTOERR_TUNNEL = 0x3A,
    PROTOERR_LINEMEM = 0x67,
    PROTOERR_BADURL = 0x70,       // the URL's port, host or user info cannot be sent
    PROTOERR_REPLYSIZE = 0x71,    // more came before the body than any sound server sends
    PROTOERR_FRAMING = 0x72,      // the reply's status, length or chunk size does not parse
    PROTOERR_SOCKET_HIGH = 0x4000,  // errno 0x400 or above
    PROTOERR_SOCKET = 0x4001,       // + errno below 0x400
    PROTOERR_PROXY_SOCKET = 0x800,  // added when the failing peer was a proxy
};

// ---------------------------------------------------------------- interface

struct ProtoIFace {
    CV_INTERFACE_HEADER(ProtoIFace);
    ProtoResponse *(*Proto_OpenURL)(ProtoIFace *self, CONST_STRPTR url, CONST_STRPTR referrer,
                                    CONST_STRPTR ifModifiedSince, CONST_STRPTR entityTag, Object *owner,
                                    Object *request);
    LONG (*Proto_Reserved)(ProtoIFace *self);
    LONG (*Proto_Read)(ProtoIFace *self, APTR buffer, LONG length);
    void (*Proto_CloseURL)(ProtoIFace *self);
    LONG (*Proto_SetProxy)(ProtoIFace *self, CONST_STRPTR rules);
    LONG (*Proto_SetResumeOffset)(ProtoIFace *self, QUAD offset);
    LONG (*Proto_HasFeature)(ProtoIFace *self, ULONG feature);
};
static_assert(offsetof(ProtoIFace, Proto_OpenURL) == InterfaceVectorOffset(4));
static_assert(offsetof(ProtoIFace, Proto_HasFeature) == InterfaceVectorOffset(10));

// ---------------------------------------------------------------- host objects

enum : IPTR {
    CVM_ProtoReleaseText = 0x8000021E,
    CVM_ProtoStatus = 0x8000021F,
    CVM_ProtoObtainLogin = 0x80000220,
    CVM_ProtoReleaseLogin = 0x80000221,
    CVM_ProtoRequest_GetValue = 0x8000070A,
    CVM_ProtoRequest_GetCookies = 0x8000070F,
    CVM_ProtoRequest_SetCookie = 0x80000714,
    CVM_ProtoRequest_Notice = 0x8000071B,
    CVA_ProtoRequest_PartCount = 0x8000071C,
    CVA_ProtoRequest_Parts = 0x8000071D,
    CVM_ProtoRequest_GetPostData = 0x8000071F,
};

// Status codes of CVM_ProtoStatus.
enum : IPTR {
    PROTOSTATUS_CONNECTING = 0x01,    // protocol name, host, four address bytes
    PROTOSTATUS_RESOLVING = 0x15,     // host
    PROTOSTATUS_SENDING = 0x1A,       // protocol name
    PROTOSTATUS_SENT = 0x1B,          // protocol name
    PROTOSTATUS_REPLY = 0x1C,
    PROTOSTATUS_UPLOAD = 0x1E,        // bytes sent, total
    PROTOSTATUS_REDIRECT = 0x104,     // target or NULL
    PROTOSTATUS_PROXYFAILED = 0x105,  // proxy host, port, ProtoError: the walk goes on without it
};

// Kind bits of CVM_ProtoObtainLogin.
enum : IPTR {
    LOGINKIND_PROXY = 0x08,
    LOGINKIND_REFUSED_BEFORE = 0x10,
    LOGINKIND_NO_REALM = 0x40,
    LOGINKIND_PREEMPTIVE = 0x80,
};

// Sub-codes of CVM_ProtoRequest_Notice.
enum : IPTR {
    NOTICE_FILENAME = 0x14,
    NOTICE_TLSERROR = 0x15,
    NOTICE_REFRESH = 0x16,
    NOTICE_REPLYSTART = 0x17,
    NOTICE_REPLYLINE = 0x18,
    NOTICE_REQUEST = 0x19,
    NOTICE_CIPHER = 0x1A,
    // mailto's built-in sender: the step that failed and the server's reply
    // (or what went wrong), for the host's message.
    NOTICE_MAILFAILURE = 0x1B,
};

// What CVM_ProtoObtainLogin hands back.
struct ProtoLogin {
    IPTR pl_Reserved[12];
    STRPTR User;      // +0x30
    STRPTR Password;  // +0x34
};
CV_ASSERT_OFFSET(ProtoLogin, User, 0x30);
CV_ASSERT_OFFSET(ProtoLogin, Password, 0x34);

// The fields of the request object that handlers read and write directly,
// at these offsets from the object pointer.
struct ProtoRequestView {
    UBYTE prv_Reserved0[0x64];
    LONG Method;            // +0x64 2 = POST
    UBYTE prv_Reserved1[0x8C - 0x68];
    WORD DefaultIdentity;   // +0x8C
    WORD CipherBits;        // +0x8E written by https
    UBYTE prv_Reserved2[0xE4 - 0x90];
    ULONG Flags;            // +0xE4
};
CV_ASSERT_OFFSET_ALWAYS(ProtoRequestView, Method, 0x64);
CV_ASSERT_OFFSET_ALWAYS(ProtoRequestView, DefaultIdentity, 0x8C);
CV_ASSERT_OFFSET_ALWAYS(ProtoRequestView, CipherBits, 0x8E);
CV_ASSERT_OFFSET_ALWAYS(ProtoRequestView, Flags, 0xE4);

enum : LONG { PROTOMETHOD_POST = 2 };
enum : ULONG {
    PROTOREQ_NOCACHE = 0x80,
    PROTOREQ_NOCOMPRESSION = 0x100,
    PROTOREQ_ANYSTATUS = 0x200,
    PROTOREQ_HEADERSTAKEN = 0x1000,
};

inline ProtoRequestView *RequestView(Object *request) { return reinterpret_cast<ProtoRequestView *>(request); }

// Proto_HasFeature: the one feature the HTTP handlers answer for.
constexpr ULONG PROTOFEATURE_HTTP = 0x100;
