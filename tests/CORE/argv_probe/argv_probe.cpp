// Writes its arguments ("arg:" lines) and every open descriptor above 2 ("fd:"
// lines) to the file named by QOR_PROBE_OUT, complete or not at all.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("QOR_PROBE_OUT");
    if (!out) return 2;
    std::string report;
    for (int i = 1; i < argc; ++i) report += std::string("arg:") + argv[i] + "\n";
    DIR* fds = opendir("/proc/self/fd");
    if (fds) {
        int own = dirfd(fds);
        while (dirent* e = readdir(fds)) {
            if (e->d_name[0] == '.') continue;
            int fd = std::atoi(e->d_name);
            if (fd > 2 && fd != own) report += std::string("fd:") + e->d_name + "\n";
        }
        closedir(fds);
    }
    std::string temporary = std::string(out) + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return 3;
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 4;
}
