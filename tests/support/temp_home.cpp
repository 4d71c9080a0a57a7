#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace qor_test {
namespace fs = std::filesystem;

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                                  "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME"};
}

TempHome::TempHome() {
    std::string pattern = (fs::temp_directory_path() / "qor-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    for (const char* v : kVariables) {
        const char* old = std::getenv(v);
        saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    for (const fs::path& p : {configHome(), dataHome(), desktop(), documents(), systemConfig(),
                              home() / ".cache"})
        fs::create_directories(p);
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", systemConfig().c_str(), 1);
    setenv("XDG_DESKTOP_DIR", desktop().c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", documents().c_str(), 1);
    setenv("XDG_CACHE_HOME", (home() / ".cache").c_str(), 1);
}

TempHome::~TempHome() {
    for (auto& [name, value] : saved_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempHome::writeFile(const std::string& relative, const std::string& bytes) const {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

void answerDialog(const std::string& kind, int code, const std::string& text) {
    qor_platform::DialogAnswer a;
    a.code = code;
    a.text = text;
    qor_platform::scriptDialogAnswer(kind, a);
}

fs::path artifactDir() {
    fs::path dir(QOR_ARTIFACT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qor_test
