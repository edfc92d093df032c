// mui: MUI_Request, a message requester answered through the scripted
// answers, or by a person on the console cvhost gives it.
#include "intuition/answers.h"
#include "mui/mui_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PutChar(char c, APTR data)
{
    if (c)
        static_cast<std::string *>(data)->push_back(c);
}

// A gadget's text without its key mark.
std::string Plain(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '_')
            out.push_back(c);
    return out;
}

bool SameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The requester's result for an answer: a gadget's number as shown (1 from
// the left, 0 the rightmost) or its text; -1 when it names none.
LONG ResultFor(const std::vector<std::string> &gadgets, const std::string &raw)
{
    std::string answer = Trim(raw);
    LONG n = LONG(gadgets.size());
    if (!answer.empty() && std::strspn(answer.c_str(), "0123456789") == answer.size()) {
        long v = std::strtol(answer.c_str(), nullptr, 10);
        return v >= 0 && v < n ? LONG(v) : -1;
    }
    for (LONG i = 0; i < n; ++i)
        if (SameText(Plain(gadgets[size_t(i)]), answer))
            return i == n - 1 ? 0 : i + 1;
    return -1;
}

}  // namespace

LONG MUI_RequestA(Object *, Object *, ULONG, CONST_STRPTR title, CONST_STRPTR gadgets, CONST_STRPTR format,
                  const FmtArg *args, size_t count)
{
    ScriptedRequest request{};
    request.kind = "request";
    request.title = title ? title : "";
    request.gadgets = gadgets ? gadgets : "";
    if (format)
        RawDoFmt(format, args, count, PutChar, &request.body);
    std::vector<std::string> names;
    for (size_t start = 0;;) {
        size_t bar = request.gadgets.find('|', start);
        names.push_back(request.gadgets.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (ScriptedAnswersLeft() || !ScriptedAnswersConsoleIn()) {
        ScriptedAnswer answer = ScriptedAnswerFor(request);
        if (!answer)
            return 0;
        LONG result = ResultFor(names, *answer);
        if (result < 0) {
            std::fprintf(stderr, "*** the answer \"%s\" names no gadget of \"%s\"; cancelled\n", answer->c_str(),
                         request.gadgets.c_str());
            return 0;
        }
        return result;
    }
    // A person answers: the requester on the console, a number or a gadget's
    // text back; the end of the input is the rightmost gadget.
    FILE *in = ScriptedAnswersConsoleIn();
    FILE *out = ScriptedAnswersConsoleOut() ? ScriptedAnswersConsoleOut() : stdout;
    std::fprintf(out, "--- %s ---\n%s\n", request.title.c_str(), request.body.c_str());
    for (size_t i = 0; i < names.size(); ++i)
        std::fprintf(out, "  [%zu] %s\n", i + 1 == names.size() ? size_t(0) : i + 1, Plain(names[i]).c_str());
    LONG result = 0;
    bool answered = false;
    std::string line;
    while (true) {
        std::fprintf(out, "> ");
        std::fflush(out);
        char buffer[256];
        if (!std::fgets(buffer, sizeof buffer, in))
            break;
        LONG r = ResultFor(names, buffer);
        if (r >= 0) {
            result = r;
            answered = true;
            line = Trim(buffer);
            break;
        }
        std::fprintf(out, "Answer with a gadget's number or text.\n");
    }
    request.answered = true;
    request.answer = answered ? ScriptedAnswer(line) : ScriptedAnswer(std::nullopt);
    ScriptedRequestRecord(request);
    return result;
}
