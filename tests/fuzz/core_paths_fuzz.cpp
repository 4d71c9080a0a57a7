// The path-part and path-text functions over arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "CORE/CorePath.h"

namespace {
// Aborts through the C library instead of assert, so the checks also hold in builds with NDEBUG.
void check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first NUL
    const char* path = text.c_str();
    const size_t n = text.size();

    // Each part buffer has one byte beyond kPathPartLength for the terminating zero, which the
    // strlen checks below rely on.
    char drive[kPathPartLength + 1], folder[kPathPartLength + 1], title[kPathPartLength + 1],
        extension[kPathPartLength + 1];
    splitPath(path, drive, folder, title, extension);
    // Null stands for a part the caller does not want; folder is written again and is still
    // checked below.
    splitPath(path, nullptr, folder, nullptr, nullptr);
    for (const char* part : std::initializer_list<const char*>{drive, folder, title, extension, getFileTitle(path),
                                                               getFileExtension(path), getFolderPath(path)})
        check(std::strlen(part) <= static_cast<size_t>(kPathPartLength));
    check(getFileNameString(path).size() <= 2 * static_cast<size_t>(kPathPartLength));
    hasExtension(path, extension);
    hasExtensionInList(path, path);

    std::string clean = sanitizeFileName(path);
    for (char c : clean) check(isValidFileNameChar(c));

    std::string normal = text;
    normalizePath(normal);
    check(!normal.empty() && normal.back() == '\\');
    // n / 2 never exceeds n, so the first argument is a suffix of path, or its terminating zero
    // when the text is empty.
    relativePath(path + n / 2, path);

    std::vector<char> out(n + 20);
    // The smallest int has the longest decimal form, 11 characters with its sign, so n + 20 bytes
    // hold it beside the whole text and the zero.
    replaceNumber(out.data(), path, -2147483647 - 1);
    std::vector<char> inPlace(text.begin(), text.end());
    inPlace.resize(n + 20, '\0');
    replaceNumberInPlace(inPlace.data(), 2147483647);

    check(std::strlen(convertSlashes(2, path, nullptr)) <= static_cast<size_t>(kSlashBufferLength));
    // Room for n characters, the slash that ensureTrailingSlash may append, and the zero.
    std::vector<char> slashed(n + 2);
    check(std::strlen(convertSlashes(1, path, slashed.data())) == n);
    ensureTrailingSlash(slashed.data());
    std::string s = text;
    convertSlashesString(2, s);
    ensureTrailingSlashString(s);
    toUpperInPlace(slashed.data());
    return 0;
}
