// Builds a resource pack from files:
//   qor_pack_tool [--c-source] OUTPUT [NAME=FILE | FILE]...
// An entry without a name is named after its file name. Fails (exit 1) when a
// file cannot be read or the pack cannot be written.
#include <cstdio>
#include <cstring>
#include <string>

#include "halyard/ResourcePackBuilder.h"

int main(int argc, char** argv) {
    int arg = 1;
    bool asCSource = false;
    if (arg < argc && std::strcmp(argv[arg], "--c-source") == 0) {
        asCSource = true;
        ++arg;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: %s [--c-source] OUTPUT [NAME=FILE | FILE]...\n", argv[0]);
        return 2;
    }
    const char* output = argv[arg++];
    CResourcePackBuilder builder;
    for (; arg < argc; ++arg) {
        std::string item = argv[arg];
        size_t eq = item.find('=');
        std::string name = eq == std::string::npos ? std::string() : item.substr(0, eq);
        std::string file = eq == std::string::npos ? item : item.substr(eq + 1);
        if (!builder.addFile(file.c_str(), name.empty() ? nullptr : name.c_str())) {
            std::fprintf(stderr, "%s: cannot add \"%s\" (unreadable file or name over 255 characters)\n", argv[0],
                         item.c_str());
            return 1;
        }
    }
    if (!builder.write(output, asCSource)) {
        std::fprintf(stderr, "%s: cannot write the pack \"%s\"\n", argv[0], output);
        std::remove(output);
        return 1;
    }
    return 0;
}
