// Runs every seed file of the given folders (or single files) through a fuzz target.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Replays stored inputs through whichever fuzz target is linked in, without the fuzzing engine.
// main expands folders recursively, hands each file to runFile, and turns unreadable files or an
// empty run into a non-zero exit code. A failed check inside the target ends the whole process
// instead of being counted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so its address is null when the target defines no initialiser, and main skips the call.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

static int runFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read seed %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the seed's size, so reads past its end are caught.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return 0;
}

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int seeds = 0, failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> files;
            for (auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            // Directory iteration order is unspecified; sorting makes runs repeatable for targets
            // that keep state between inputs.
            std::sort(files.begin(), files.end());
            for (auto& f : files) {
                failures += runFile(f);
                ++seeds;
            }
        } else {
            failures += runFile(p);
            ++seeds;
        }
    }
    if (seeds == 0) {
        std::fprintf(stderr, "no seeds found\n");
        return 1;
    }
    std::printf("%d seeds run\n", seeds);
    return failures ? 1 : 0;
}
