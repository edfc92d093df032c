/*
 * Reads the MIME database into a sorted map, then turns each major type into a plugin record
 * linked into the host's list. The records hold raw pointers into the fixture's deques, whose
 * elements stay in place while more are appended. The destructor unlinks the nodes, so the host
 * has to outlive the fixture.
 */
#include "common/plugin_fixture.h"

#include <cstring>
#include <fstream>
#include <map>

namespace cvtest {

PluginFixture::PluginFixture(CVHostBase *host, size_t typesPerPlugin) : host_(host)
{
    // Lines are weight:type:glob[:flags]; a type may have several globs.
    std::ifstream in("/usr/share/mime/globs2");
    std::map<std::string, std::map<std::string, std::string>> byMajor;  // major -> type -> extensions
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        std::string type = line.substr(a + 1, b - a - 1);
        // For "50:image/png:*.png" a is 2 and b is 12, which gives image/png and *.png. With no
        // third colon the count wraps to a huge number and substr takes the rest of the line.
        std::string glob = line.substr(b + 1, line.find(':', b + 1) - b - 1);
        size_t slash = type.find('/');
        if (slash == std::string::npos || glob.compare(0, 2, "*.") != 0 || glob.find_first_of("*?[", 2) != std::string::npos)
            continue;
        std::string major = type.substr(0, slash);
        if (major != "image" && major != "audio" && major != "video")
            continue;
        auto &types = byMajor[major];
        // A full major type still collects further globs for types it already holds.
        if (types.size() >= typesPerPlugin && !types.count(type))
            continue;
        std::string &ext = types[type];
        ext += (ext.empty() ? "" : ",") + glob.substr(2);
    }
    auto text = [&](const std::string &s) {
        texts_.push_back(s);
        return const_cast<STRPTR>(texts_.back().c_str());
    };
    for (const auto &[major, types] : byMajor) {
        types_.emplace_back();
        for (const auto &[type, ext] : types)
            types_.back().push_back({text(type), text(ext), {}});
        // The empty entry ends the array. It goes in before data() is taken, because push_back may
        // move the elements.
        types_.back().push_back({});
        CVPlugin p{};
        p.MimeTypes = types_.back().data();
        p.Title = text("Corvane " + major + " plugin");
        p.Version = text("1.0");
        p.Description = text("Shows " + major + " documents inside the page");
        p.NotListed = major == "audio" ? 1 : 0;
        p.Name = text(major + ".plugin");
        plugins_.push_back(p);
        AddTailMinList(&host_->Plugins, &plugins_.back().Node);
    }
}

PluginFixture::~PluginFixture()
{
    for (CVPlugin &p : plugins_)
        RemoveMinNode(&p.Node);
}

}  // namespace cvtest
