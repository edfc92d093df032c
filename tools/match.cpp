// cvhost match: a pattern against texts, as the rule pages compile and
// match them.
#include "dos/dos.h"
#include "tools/commands.h"

#include <cstring>
#include <vector>

int MatchCommand(CVHostBase *, int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cvhost match PATTERN TEXT...\n");
        return 2;
    }
    std::vector<char> compiled(2 * std::strlen(argv[0]) + 3);
    if (ParsePatternNoCase(argv[0], compiled.data(), LONG(compiled.size())) < 0) {
        std::fprintf(stderr, "cvhost: not a pattern: %s\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        std::printf("%s: %s\n", argv[i], MatchPatternNoCase(compiled.data(), argv[i]) ? "match" : "no match");
    return 0;
}
