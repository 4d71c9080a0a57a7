// What a stored file holds as seen from outside, and its bytes read whole or
// compared, for the caches that keep a file's content while one stat shows
// it unchanged.
#pragma once
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qor_platform {

// A file's size and modification time, with the file itself (a write replaces
// it) and its change time, which no setting of the modification time can move
// back.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

inline FileIdentity identityOf(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// File times are coarse: a file changed within this many seconds may still
// show the time and size it had. Content known equal to the file's at a time
// past that grain since the file's last change can be trusted on the file's
// identity alone (a later change moves the change time).
constexpr time_t kCoarseSeconds = 2;

inline bool trustedSince(const FileIdentity& identity, time_t verified) {
    return identity.changed.tv_sec < verified - kCoarseSeconds;
}

inline bool readAll(int fd, std::string& text) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, size_t(n));
    }
}

// Whether the file from its start holds exactly these bytes.
inline bool sameBytes(int fd, std::string_view text) {
    char buf[65536];
    size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return at == text.size();
        if (size_t(n) > text.size() - at || std::memcmp(buf, text.data() + at, size_t(n)) != 0) return false;
        at += size_t(n);
    }
}

}  // namespace qor_platform
