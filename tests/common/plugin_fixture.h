// The host's plugin list filled for tests from the system's MIME database
// (/usr/share/mime/globs2): one plugin per major type, each declaring that
// type's MIME types with their extensions; the audio plugin is not listed.
#pragma once

#include "host/host.h"

#include <deque>
#include <string>
#include <vector>

namespace cvtest {

class PluginFixture {
public:
    // Adds the plugins to the host's list; removes them again when it goes.
    explicit PluginFixture(CVHostBase *host, size_t typesPerPlugin = 8);
    ~PluginFixture();
    PluginFixture(const PluginFixture &) = delete;
    PluginFixture &operator=(const PluginFixture &) = delete;

    bool Loaded() const { return !plugins_.empty(); }
    const std::deque<CVPlugin> &Plugins() const { return plugins_; }

private:
    CVHostBase *host_;
    std::deque<std::string> texts_;
    std::deque<std::vector<CVPluginMimeType>> types_;
    std::deque<CVPlugin> plugins_;
};

}  // namespace cvtest
