// The system formatter over typed arguments.
//
// Every argument carries its kind, so a directive that finds no argument, or
// one of the wrong kind, prints "<?>" in its place: a bad format can garble
// the text but never makes the formatter read what it was not given.
#include "exec/exec.h"

namespace {

constexpr char kBadArgument[] = "<?>";
constexpr char kNullString[] = "(null)";

struct Output {
    PutChProc putch;
    APTR data;
    size_t count;

    void Put(char c)
    {
        if (putch)
            putch(c, data);
        ++count;
    }
    void Repeat(char c, size_t n)
    {
        while (n--)
            Put(c);
    }
    void Text(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Put(s[i]);
    }
};

size_t Length(const char *s, size_t limit)
{
    size_t n = 0;
    while (n < limit && s[n])
        ++n;
    return n;
}

struct Spec {
    bool left = false;
    bool zero = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    int size = 16;  // bits of a number: 16 without 'l', 32 with 'l', 64 with "ll"
};

// A field of the given text, padded to the width. Zeros go between the sign
// (or "0x") and the digits, as they would when writing the number by hand.
void Field(Output &out, const Spec &spec, const char *prefix, size_t prefixLen, const char *body, size_t bodyLen)
{
    size_t len = prefixLen + bodyLen;
    size_t pad = spec.width > len ? spec.width - len : 0;
    if (spec.left) {
        out.Text(prefix, prefixLen);
        out.Text(body, bodyLen);
        out.Repeat(' ', pad);
    } else if (spec.zero) {
        out.Text(prefix, prefixLen);
        out.Repeat('0', pad);
        out.Text(body, bodyLen);
    } else {
        out.Repeat(' ', pad);
        out.Text(prefix, prefixLen);
        out.Text(body, bodyLen);
    }
}

void Bad(Output &out, const Spec &spec)
{
    Spec plain = spec;
    plain.zero = false;
    Field(out, plain, "", 0, kBadArgument, sizeof kBadArgument - 1);
}

bool IsNumber(const FmtArg &a)
{
    return a.kind == FmtArg::Int || a.kind == FmtArg::UInt || a.kind == FmtArg::Int64 || a.kind == FmtArg::UInt64;
}

// An integer argument's value, extended to 64 bits by its own signedness.
UQUAD Bits(const FmtArg &a)
{
    return a.kind == FmtArg::Int || a.kind == FmtArg::Int64 ? static_cast<UQUAD>(a.i) : a.u;
}

// The value cut to the directive's size, as the target's formatter takes
// only that many bits from its argument.
UQUAD Truncate(UQUAD v, int bits)
{
    if (bits == 16)
        return v & 0xFFFFu;
    if (bits == 32)
        return v & 0xFFFFFFFFu;
    return v;
}

QUAD SignedOf(UQUAD v, int bits)
{
    if (bits == 16)
        return static_cast<WORD>(static_cast<UWORD>(v));
    if (bits == 32)
        return static_cast<LONG>(static_cast<ULONG>(v));
    return static_cast<QUAD>(v);
}

// Digits of v in the base, most significant first; returns their number.
size_t Digits(UQUAD v, unsigned base, bool upper, char *buf, size_t bufSize)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[24];
    size_t n = 0;
    do {
        tmp[n++] = digits[v % base];
        v /= base;
    } while (v && n < sizeof tmp);
    for (size_t i = 0; i < n && i < bufSize; ++i)
        buf[i] = tmp[n - 1 - i];
    return n;
}

}  // namespace

size_t RawDoFmt(CONST_STRPTR format, const FmtArg *args, size_t count, PutChProc putch, APTR data)
{
    Output out{putch, data, 0};
    size_t next = 0;
    if (!args)
        count = 0;
    const char *f = format ? format : "";

    while (*f) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        const char *start = f++;
        Spec spec;
        for (;; ++f) {
            if (*f == '-')
                spec.left = true;
            else if (*f == '0')
                spec.zero = true;
            else
                break;
        }
        while (*f >= '0' && *f <= '9') {
            if (spec.width < 100000)
                spec.width = spec.width * 10 + static_cast<size_t>(*f - '0');
            ++f;
        }
        if (*f == '.') {
            spec.hasPrecision = true;
            ++f;
            while (*f >= '0' && *f <= '9') {
                if (spec.precision < 100000)
                    spec.precision = spec.precision * 10 + static_cast<size_t>(*f - '0');
                ++f;
            }
        }
        if (*f == 'l') {
            spec.size = 32;
            ++f;
            if (*f == 'l') {
                spec.size = 64;
                ++f;
            }
        }
        char conv = *f;
        if (!conv) {
            // A directive cut short by the end of the format stands as it is.
            out.Text(start, static_cast<size_t>(f - start));
            break;
        }
        ++f;

        if (conv == '%') {
            out.Put('%');
            continue;
        }
        bool known = conv == 's' || conv == 'c' || conv == 'd' || conv == 'D' || conv == 'u' || conv == 'x' ||
                     conv == 'X' || conv == 'p';
        if (!known) {
            out.Text(start, static_cast<size_t>(f - start));
            continue;
        }
        if (next >= count) {
            Bad(out, spec);
            continue;
        }
        const FmtArg &arg = args[next++];

        switch (conv) {
        case 's': {
            const char *s = nullptr;
            if (arg.kind == FmtArg::Str)
                s = arg.s ? arg.s : kNullString;
            else if (arg.kind == FmtArg::Ptr && !arg.p)
                s = kNullString;
            if (!s) {
                Bad(out, spec);
                break;
            }
            size_t n = Length(s, spec.hasPrecision ? spec.precision : static_cast<size_t>(-1));
            Spec text = spec;
            text.zero = false;
            Field(out, text, "", 0, s, n);
            break;
        }
        case 'c': {
            if (!IsNumber(arg)) {
                Bad(out, spec);
                break;
            }
            char c = static_cast<char>(static_cast<UBYTE>(Bits(arg)));
            Spec text = spec;
            text.zero = false;
            Field(out, text, "", 0, &c, 1);
            break;
        }
        case 'd':
        case 'D': {
            if (!IsNumber(arg)) {
                Bad(out, spec);
                break;
            }
            QUAD v = SignedOf(Truncate(Bits(arg), spec.size), spec.size);
            // The magnitude in unsigned arithmetic, so the most negative value
            // needs no negation it cannot hold.
            UQUAD magnitude = v < 0 ? UQUAD(0) - static_cast<UQUAD>(v) : static_cast<UQUAD>(v);
            char buf[24];
            size_t n = Digits(magnitude, 10, false, buf, sizeof buf);
            Field(out, spec, "-", v < 0 ? 1 : 0, buf, n);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            if (!IsNumber(arg)) {
                Bad(out, spec);
                break;
            }
            char buf[24];
            size_t n = Digits(Truncate(Bits(arg), spec.size), conv == 'u' ? 10 : 16, conv == 'X', buf, sizeof buf);
            Field(out, spec, "", 0, buf, n);
            break;
        }
        case 'p': {
            UQUAD v;
            if (arg.kind == FmtArg::Ptr)
                v = reinterpret_cast<IPTR>(arg.p);
            else if (arg.kind == FmtArg::Str)
                v = reinterpret_cast<IPTR>(arg.s);
            else {
                Bad(out, spec);
                break;
            }
            char buf[24];
            size_t n = Digits(v, 16, false, buf, sizeof buf);
            Field(out, spec, "0x", 2, buf, n);
            break;
        }
        }
    }
    if (putch)
        putch('\0', data);
    return out.count;
}
