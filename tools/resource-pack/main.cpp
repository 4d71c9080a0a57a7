// Builds a resource pack from files:
//   qor-resource-pack [--c-source] OUTPUT [NAME=FILE | FILE | @LIST]...
// An entry without a name is named after its file name; @LIST reads one entry
// a line from the file LIST. Fails (exit 1) when a file cannot be read or the
// pack cannot be written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "halyard/ResourcePackBuilder.h"

int main(int argc, char** argv) {
    int arg = 1;
    bool asCSource = false;
    if (arg < argc && std::strcmp(argv[arg], "--c-source") == 0) {
        asCSource = true;
        ++arg;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: %s [--c-source] OUTPUT [NAME=FILE | FILE | @LIST]...\n", argv[0]);
        return 2;
    }
    const char* output = argv[arg++];
    std::vector<std::string> items;
    for (; arg < argc; ++arg) {
        if (argv[arg][0] != '@') {
            items.push_back(argv[arg]);
            continue;
        }
        std::ifstream list(argv[arg] + 1);
        if (!list) {
            std::fprintf(stderr, "%s: cannot read the list \"%s\"\n", argv[0], argv[arg] + 1);
            return 1;
        }
        for (std::string line; std::getline(list, line);)
            if (!line.empty()) items.push_back(line);
    }
    CResourcePackBuilder builder;
    std::set<std::string> names;
    for (const std::string& item : items) {
        size_t eq = item.find('=');
        std::string name = eq == std::string::npos ? std::string() : item.substr(0, eq);
        std::string file = eq == std::string::npos ? item : item.substr(eq + 1);
        const std::string entry = name.empty() ? file.substr(file.find_last_of('/') + 1) : name;
        if (!names.insert(entry).second) {
            std::fprintf(stderr, "%s: two entries are named \"%s\"\n", argv[0], entry.c_str());
            return 1;
        }
        if (!builder.addFile(file.c_str(), name.empty() ? nullptr : name.c_str())) {
            std::fprintf(stderr, "%s: cannot add \"%s\" (unreadable file or name over 255 characters)\n", argv[0],
                         item.c_str());
            return 1;
        }
    }
    if (!builder.write(output, asCSource)) {
        // The builder has removed a partial pack it made; anything else stays.
        std::fprintf(stderr, "%s: cannot write the pack \"%s\"\n", argv[0], output);
        return 1;
    }
    return 0;
}
