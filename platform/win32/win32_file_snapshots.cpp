// Stored files read once per change: a file many callers read, each time one
// stat of it, while its identity shows it unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "file_identity.h"
#include "win32/files.h"

namespace qor_platform {
namespace {

struct Snapshot {
    Snapshot(const FileIdentity& id, std::shared_ptr<const std::string> content, time_t when)
        : identity(id), bytes(std::move(content)), verified(when) {}
    FileIdentity identity;
    std::shared_ptr<const std::string> bytes;
    // When the file last held exactly these bytes, as far as is known.
    mutable std::atomic<time_t> verified;
};

std::mutex gSnapshotLock;
std::unordered_map<std::string, std::shared_ptr<const Snapshot>> gSnapshots;
// Few files are read this way (an effect's default preset, say): past this
// many all are dropped, and kept anew as they are read.
constexpr size_t kSnapshots = 16;

std::shared_ptr<const Snapshot> snapshotOf(const std::string& file, const FileIdentity& identity) {
    const std::lock_guard<std::mutex> guard(gSnapshotLock);
    const auto it = gSnapshots.find(file);
    return it != gSnapshots.end() && it->second->identity == identity ? it->second : nullptr;
}

void remember(const std::string& file, const FileIdentity& identity, std::shared_ptr<const std::string> bytes,
              time_t when) {
    const std::lock_guard<std::mutex> guard(gSnapshotLock);
    if (gSnapshots.size() >= kSnapshots && !gSnapshots.count(file)) gSnapshots.clear();
    gSnapshots[file] = std::make_shared<const Snapshot>(identity, std::move(bytes), when);
}

bool trusted(const Snapshot& known) {
    return trustedSince(known.identity, known.verified.load(std::memory_order_relaxed));
}

StoredBytes missingOr(int error) {
    return error == ENOENT || error == ENOTDIR ? StoredBytes::kMissing : StoredBytes::kOther;
}

}  // namespace

StoredBytes storedFileBytes(const char* path, size_t limit, std::shared_ptr<const std::string>& bytes) {
    bytes.reset();
    if (!path) return StoredBytes::kOther;
    const std::string file = nativePath(path);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return missingOr(errno);
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit) return StoredBytes::kOther;
    if (const std::shared_ptr<const Snapshot> known = snapshotOf(file, identityOf(st)); known && trusted(*known)) {
        bytes = known->bytes;
        return StoredBytes::kRead;
    }
    const time_t now = std::time(nullptr);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return missingOr(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > limit) {
        ::close(fd);
        return StoredBytes::kOther;
    }
    const FileIdentity identity = identityOf(st);
    // Seen before but changed, for all its times tell, within their grain: the
    // bytes are compared with the known ones.
    if (const std::shared_ptr<const Snapshot> known = snapshotOf(file, identity)) {
        if (trusted(*known) || sameBytes(fd, *known->bytes)) {
            ::close(fd);
            if (known->verified.load(std::memory_order_relaxed) < now)
                known->verified.store(now, std::memory_order_relaxed);
            bytes = known->bytes;
            return StoredBytes::kRead;
        }
    }
    std::string text;
    text.reserve(size_t(st.st_size));
    const bool read = ::lseek(fd, 0, SEEK_SET) == 0 && readAll(fd, text);
    ::close(fd);
    if (!read || text.size() > limit) return StoredBytes::kOther;
    auto shared = std::make_shared<const std::string>(std::move(text));
    remember(file, identity, shared, now);
    bytes = std::move(shared);
    return StoredBytes::kRead;
}

}  // namespace qor_platform
