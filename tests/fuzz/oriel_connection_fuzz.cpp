// The installer connection fed a scripted reply over a socket pair: it ends
// failed, without content or complete, and a complete body is exactly the bytes
// that follow the header's blank line.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oriel/CSimpleHTTPDownloader.h"

namespace {

// Where the body starts: after the first line of two bytes.
size_t headerEnd(const uint8_t* data, size_t size) {
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') continue;
        if (i + 1 - start == 2) return i + 1;
        start = i + 1;
    }
    return size + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What fits the pair's buffer at once, so the writer never waits for the reader.
    if (size > 60000) return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(pair[1], data + done, size - done);
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    shutdown(pair[1], SHUT_WR);
    Oriel::CSimpleHTTPConnection connection;
    const int32_t state = connection.exchange(UINT_PTR(pair[0]), "127.0.0.1", "/dir/set up.exe", true);
    if (state == Oriel::CSimpleHTTPConnection::kComplete) {
        uint8_t* body = nullptr;
        uint32_t length = 0;
        if (connection.poll("127.0.0.1", 80, &body, &length, true, "/") != Oriel::CSimpleHTTPConnection::kComplete ||
            !body || length > size)
            std::abort();
        const size_t start = headerEnd(data, size);
        if (start > size || length > size - start || (length && std::memcmp(body, data + start, length) != 0))
            std::abort();
        std::free(body);
    } else if (state != Oriel::CSimpleHTTPConnection::kFailed && state != Oriel::CSimpleHTTPConnection::kNoContent) {
        std::abort();
    }
    close(pair[1]);
    return 0;
}
