// The host's embedded default catalog: readable English texts by number.
#include "host/host.h"

#include <cstdio>
#include <mutex>

namespace {

struct CatalogEntry {
    LONG number;
    const char *text;
};

// Texts the components ask for by number, added as components need them.
constexpr CatalogEntry kCatalog[] = {
    {79, "OK"},
    {80, "Cancel"},
    // The text field's context menu; a shortcut character and a NUL lead
    // the items that have one.
    {1138, "Edit"},
    {1139, "Z\0Undo"},
    {1140, "Y\0Redo"},
    {1141, "X\0Cut"},
    {1142, "C\0Copy"},
    {1143, "V\0Paste"},
    {1144, "Clear"},
    {1145, "Revert"},
};

}  // namespace

CONST_STRPTR HostCatalogText(LONG number)
{
    for (const CatalogEntry &e : kCatalog)
        if (e.number == number)
            return e.text;
    // An unknown number still yields a lasting text that says which it was.
    static std::mutex lock;
    static std::map<LONG, std::string> missing;
    std::lock_guard<std::mutex> g(lock);
    auto it = missing.find(number);
    if (it == missing.end())
        it = missing.emplace(number, "[catalog text " + std::to_string(number) + "]").first;
    return it->second.c_str();
}

std::string HostProtoErrorText(LONG code)
{
    if (code >= 0x4000) {
        if (code == 0x4000)
            return "A network call failed";
        LONG error = code - 0x4001;
        bool proxy = error >= 0x800;
        if (proxy)
            error -= 0x800;
        char text[160];
        if (error == 60)
            std::snprintf(text, sizeof text, "The %s did not answer in time", proxy ? "proxy" : "server");
        else
            std::snprintf(text, sizeof text, "A network call failed (error %ld)%s", static_cast<long>(error),
                          proxy ? " talking to the proxy" : "");
        return text;
    }
    switch (code) {
    case 0:
        return "No error";
    case 4:
        return "The transfer was stopped";
    case 6:
        return "Not enough memory (or no login given)";
    case 8:
        return "The network library could not be opened";
    case 9:
        return "The server's answer was not accepted";
    case 10:
        return "Could not connect to the server";
    case 0x0B:
        return "The document was not found (404)";
    case 0x0C:
        return "The server's name could not be resolved";
    case 0x0D:
        return "The proxy's name could not be resolved";
    case 0x12:
        return "The server refused the login (401)";
    case 0x13:
        return "The proxy refused the login (407)";
    case 0x15:
        return "A redirection named no host";
    case 0x1A:
        return "No document: the server sent no content, or its certificate was refused";
    case 0x1B:
        return "The connection closed before the server answered";
    case 0x2F:
        return "The connection closed before the document came";
    case 0x31:
        return "The secure connection could not be set up";
    case 0x38:
        return "The form to be mailed has no content";
    case 0x39:
        return "The mail could not be sent";
    case 0x3A:
        return "The proxy did not open a tunnel";
    case 0x67:
        return "Not enough memory for a reply line";
    case 0x70:
        return "The URL's port, host name or login is not valid";
    case 0x71:
        return "The server sent more before the document than is accepted";
    case 0x72:
        return "The server's reply is malformed (status, length or chunk size)";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Error %ld", static_cast<long>(code));
        return text;
    }
    }
}
