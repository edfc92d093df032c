// Gopher peers for the gopher tests: gophernicus (per connection, behind
// socat) and pygopherd on their own loopback addresses, stopped by process
// id; a line reader for scripted servers; and the independent reading of a
// generated page (html_check.py).
#pragma once

#include "common/http_fixture.h"
#include "common/peers.h"

#include <string>
#include <vector>

namespace cvtest {

// gophernicus serving root on p.Ip:p.Port, naming p.Ip in its menus.
bool StartGophernicus(PeerProcess &p, const std::string &root);
// pygopherd serving root on p.Ip:p.Port, naming p.Ip in its menus.
bool StartPygopherd(PeerProcess &p, const std::string &root);

// The next line the client sent, with its line end; "" when it closed.
std::string ReadLine(ScriptConn &conn);

struct PageLink {
    std::string Href, Text, Icon;
};

// What html_check.py read from a page.
struct PageReading {
    std::vector<std::string> Errors;
    std::vector<PageLink> Links;
    std::vector<std::string> Tags, Headings;
    std::string Pre;  // the preformatted text, its first line end dropped
    bool Read = false;
};
PageReading ReadPage(const std::string &page);

// One fetch through gopher.protocol.
FetchResult Fetch(const std::string &url, LONG bufferSize = 4096, const FetchOptions &o = {});
// The start of a gopher URL for a peer.
std::string Base(const std::string &ip, int port);
bool IsErrorPage(const std::string &page);

// The statuses the handler reported to the request object.
std::vector<ProtoCall> RequestStatuses(const FetchResult &r);

}  // namespace cvtest
