/*
 * Fetches one resource by HTTP GET into memory and, for a download, checks its digest and writes
 * it to a new file. Three threads take part: the caller blocks in request(), a reader thread polls
 * the connection and reports to the callback, and a connection thread connects, sends and
 * receives. They meet in the connection's atomic state, which moves from idle through sending and
 * reading to complete, no content or failed. Setting kFailed from outside ends a transfer, as each
 * stage checks the state before going on. The body is malloc memory that passes from connection to
 * reader to caller.
 */
#include "oriel/CSimpleHTTPDownloader.h"

#include <win32/winsock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "CORE/CoreFile.h"
#include "CORE/CoreThreads.h"
#include "CORE/mSHA256.h"
#include "oriel/InstallerUrl.h"

namespace Oriel {

namespace {

// First buffer for a body without a length; readBody() doubles it as needed.
constexpr uint32_t kUnsizedStart = 65536;
// Counts the plain name too, so the highest number tried is 999.
constexpr int kNumberedNames = 1000;

// Keeps line breaks and other control characters out of the request. Bytes above 0x7E fail whether
// char is signed or not: they are either negative or too large.
bool printable(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p < 0x20 || *p > 0x7E) return false;
    return true;
}

// The first two blank-separated words of a header line.
void firstTwoWords(const char* text, size_t length, std::string& first, std::string& second) {
    first.clear();
    second.clear();
    size_t i = 0;
    // Only the space separates words: "HTTP/1.1 200 OK" gives "HTTP/1.1" and "200", and a missing
    // word stays empty.
    for (std::string* word : {&first, &second}) {
        while (i < length && text[i] == ' ') ++i;
        while (i < length && text[i] != ' ') word->push_back(text[i++]);
    }
}

// The leading integer of a word, sign allowed, held within the int64 range.
int64_t leadingInteger(const std::string& word) {
    size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
    // Digits are gathered as a positive number, and once the limit is reached it stays at
    // INT64_MAX. Negating that cannot overflow.
    int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (word[i] - '0');
    return negative ? -value : value;
}

void notify(DownloadCallback callback, void* user, int32_t type, float value) {
    if (callback) callback(user, type, 0, value, 0);
}

// The socket layer, up while the module is loaded.
struct SocketLayer {
    SocketLayer() { WSAStartup(MAKEWORD(2, 2), &data); }
    ~SocketLayer() { WSACleanup(); }
    WSADATA data;
} gSocketLayer;

}  // namespace

// Connection.

int32_t CSimpleHTTPConnection::poll(const char* host, int port, uint8_t** body, uint32_t* size, bool proceed,
                                    const char* path) {
    // Each call does one step according to the state it finds: idle starts the transfer, waiting
    // passes on the caller's decision, complete hands over the body and failed cleans up. States
    // in between are just returned, so the caller has to keep polling until an end state comes.
    const int32_t state = state_.load();
    switch (state) {
    case kIdle: {
        freeBody();
        received_.store(0, std::memory_order_relaxed);
        capacity_.store(1, std::memory_order_relaxed);
        if (!copyTarget(host, path) || port < 1 || port > 65535) {
            state_.store(kFailed);
            break;
        }
        port_ = uint16_t(port);
        proceed_.store(proceed);
        const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket == INVALID_SOCKET) {
            state_.store(kFailed);
            break;
        }
        // Stored before the thread starts, so that abort() can reach the socket from then on.
        setSocket(socket);
        // If abort() has set kFailed in the meantime, the step is refused and no thread is
        // started.
        if (!advance(kIdle, kStarted)) break;
        thread_ = startThread(&threadEntry, this, THREAD_PRIORITY_LOWEST);
        if (thread_) return kStarted;
        state_.store(kFailed);
        break;
    }
    case kWaitingToRead: proceed_.store(proceed); return kWaitingToRead;
    case kComplete:
        // The body now belongs to the caller, who releases it with std::free; clearing body_ keeps
        // freeBody() from releasing it as well.
        if (body) *body = body_;
        if (size) *size = received_.load(std::memory_order_relaxed);
        body_ = nullptr;
        return kComplete;
    case kFailed: break;
    default: return state;
    }
    // The thread is waited for first, because it may still be using the socket and the buffer.
    releaseThread();
    closeSocket();
    freeBody();
    received_.store(0, std::memory_order_relaxed);
    return kFailed;
}

// May be called in any state. A thread still at work is told to stop before the wait, which could
// otherwise last as long as the server keeps the connection open.
void CSimpleHTTPConnection::close() {
    if (thread_) {
        abort();
        releaseThread();
    }
    closeSocket();
    freeBody();
}

void CSimpleHTTPConnection::reset() {
    close();
    received_.store(0, std::memory_order_relaxed);
    capacity_.store(1, std::memory_order_relaxed);
    // Last, because kIdle is what allows poll() to begin a new transfer.
    state_.store(kIdle);
}

void CSimpleHTTPConnection::abort() {
    // The lock keeps closeSocket() from closing the handle between the test and the shutdown. The
    // socket is only shut down here, which ends the transfer thread's traffic; closing is left to
    // closeSocket().
    std::lock_guard<std::mutex> guard(socketLock_);
    state_.store(kFailed);
    if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
}

// Runs the whole transfer on the calling thread over a socket that is already connected, and takes
// that socket over. It is stored before the target is checked, so that fail() closes it too.
// Without proceed, the call waits after the header until poll() passes a go-ahead from another
// thread.
int32_t CSimpleHTTPConnection::exchange(UINT_PTR socket, const char* host, const char* path, bool proceed) {
    freeBody();
    received_.store(0, std::memory_order_relaxed);
    capacity_.store(1, std::memory_order_relaxed);
    setSocket(socket);
    if (!copyTarget(host, path)) return fail();
    proceed_.store(proceed);
    state_.store(kSending);
    return transfer();
}

DWORD WINAPI CSimpleHTTPConnection::threadEntry(LPVOID connection) {
    static_cast<CSimpleHTTPConnection*>(connection)->connectAndExchange();
    return 0;
}

void CSimpleHTTPConnection::connectAndExchange() {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // IPv4 only, to match the socket made in poll() and the sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host_, nullptr, &hints, &found) != 0 || !found) {
        fail();
        return;
    }
    sockaddr_in address;
    // Only the first address found is tried; it is copied because the list is freed right after.
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    // The lookup was made without a service, so the port has to be filled in here.
    address.sin_port = htons(port_);
    // The state is stepped before and after connect(), so an abort during the lookup or the
    // connect is noticed before anything is sent.
    if (!advance(kStarted, kConnecting) ||
        connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !advance(kConnecting, kSending)) {
        fail();
        return;
    }
    transfer();
}

bool CSimpleHTTPConnection::copyTarget(const char* host, const char* path) {
    if (!host || !path) return false;
    const size_t hostLength = std::strlen(host), pathLength = std::strlen(path);
    // An empty path is allowed and asks for "/", an empty host is not.
    if (!hostLength || hostLength > kFieldLength || pathLength > kFieldLength) return false;
    // Both go into the request as they are.
    if (!printable(host) || !printable(path) || std::strchr(host, ' ')) return false;
    std::memcpy(host_, host, hostLength + 1);
    std::memcpy(path_, path, pathLength + 1);
    // -1 means that no length has been seen, which differs from a stated length of 0.
    contentLength_ = -1;
    statusSeen_ = false;
    lineFill_ = 0;
    return true;
}

int32_t CSimpleHTTPConnection::transfer() {
    if (!sendRequest() || !advance(kSending, kReadingHeader)) return fail();
    const int32_t state = readHeader();
    // Any state other than kReadingBody is already final here: kNoContent or kFailed.
    return state == kReadingBody ? readBody() : state;
}

bool CSimpleHTTPConnection::sendRequest() {
    // The slash is supplied here, so paths come without one: "a b.exe" is requested as
    // "/a%20b.exe".
    std::string request = "GET /";
    for (const char* p = path_; *p; ++p) request += *p == ' ' ? "%20" : std::string(1, *p);
    request += " HTTP/1.1\r\nHost: ";
    request += host_;
    request += "\r\n\r\n";
    // Measured after the blanks are coded, as each of them grows to three characters.
    if (request.size() > kRequestLength) return false;
    // send() may accept only part of the data, so the rest is offered again.
    for (size_t done = 0; done < request.size();) {
        const int n = send(socket_, request.data() + done, int(request.size() - done), 0);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

int32_t CSimpleHTTPConnection::readHeader() {
    lineFill_ = 0;
    for (bool headerDone = false; !headerDone;) {
        if (state_.load() != kReadingHeader) return fail();
        char c;
        // One byte at a time, so that no byte of the body is taken from the socket before
        // readBody() runs.
        if (recv(socket_, &c, 1, 0) != 1) return fail();
        line_[lineFill_++] = c;
        if (c != '\n') {
            // A line this long is no header line of ours; the rest would be read as the body.
            if (lineFill_ == kHeaderLineLength) return fail();
            continue;
        }
        // Called with the complete line, its line break included. Any state but kReadingHeader
        // ends the transfer.
        const int32_t state = takeHeaderLine(headerDone);
        if (state != kReadingHeader) return state;
    }
    if (!statusSeen_) return fail();
    if (proceed_.load()) return advance(kReadingHeader, kReadingBody) ? kReadingBody : fail();
    // The body stays unread until poll() brings the go-ahead. This loop looks every 5 ms and also
    // leaves when abort() changes the state.
    if (!advance(kReadingHeader, kWaitingToRead)) return fail();
    for (;;) {
        if (state_.load() != kWaitingToRead) return fail();
        if (proceed_.load()) return advance(kWaitingToRead, kReadingBody) ? kReadingBody : fail();
        Sleep(5);
    }
}

int32_t CSimpleHTTPConnection::takeHeaderLine(bool& headerDone) {
    const uint32_t length = lineFill_;
    lineFill_ = 0;
    // Two characters are just the "\r\n" of the empty line that ends the header.
    if (length == 2) {
        headerDone = true;
        return kReadingHeader;
    }
    std::string first, second;
    // The two characters of the line break are cut off; a shorter line yields no words and is
    // passed over.
    firstTwoWords(line_, length >= 2 ? length - 2 : 0, first, second);
    if (first.size() >= 4 && strncasecmp(first.c_str(), "HTTP", 4) == 0) {
        statusSeen_ = true;
        const int64_t status = leadingInteger(second);
        // Redirects are not followed: 301 fails just like 404, and a status without digits reads
        // as 0 and fails too.
        if (status < 200 || status > 299) return fail();
        if (status == 204) {
            closeSocket();
            return advance(kReadingHeader, kNoContent) ? kNoContent : fail();
        }
    } else if (strcasecmp(first.c_str(), "Content-Length:") == 0) {
        // Only one length, digits only, within the limit; nothing is allocated otherwise.
        if (contentLength_ >= 0 || second.empty() || second.size() > 10) return fail();
        for (char c : second)
            if (c < '0' || c > '9') return fail();
        // With at most ten digits the value cannot exceed 9999999999, so strtoll stays in range.
        const int64_t length64 = std::strtoll(second.c_str(), nullptr, 10);
        if (length64 > int64_t(kBodyLimit)) return fail();
        // The extra byte gives a length of 0 a real buffer, and being zeroed and never received
        // into, it terminates the body.
        auto* buffer = static_cast<uint8_t*>(std::calloc(size_t(length64) + 1, 1));
        if (!buffer) return fail();
        freeBody();
        body_ = buffer;
        contentLength_ = length64;
        capacity_.store(uint32_t(length64), std::memory_order_relaxed);
    } else if (strcasecmp(first.c_str(), "Transfer-Encoding:") == 0 && strcasecmp(second.c_str(), "identity") != 0) {
        // A chunked body read as it stands would be saved with its chunk lines.
        return fail();
    }
    return kReadingHeader;
}

int32_t CSimpleHTTPConnection::readBody() {
    const bool sized = contentLength_ >= 0;
    if (!sized) {
        freeBody();
        body_ = static_cast<uint8_t*>(std::malloc(kUnsizedStart));
        if (!body_) return fail();
        capacity_.store(kUnsizedStart, std::memory_order_relaxed);
    }
    uint32_t received = 0;
    // With a length the loop ends at exactly that many bytes, without one when the server closes
    // the connection.
    while (!sized || received < uint64_t(contentLength_)) {
        if (state_.load() != kReadingBody) return fail();
        char next;
        // Peeking waits for data or the close without consuming anything. A body that exactly
        // fills the buffer can thus end before the buffer is grown, or refused at the limit.
        const int peeked = recv(socket_, &next, 1, MSG_PEEK);
        if (peeked < 0) return fail();
        if (peeked == 0) {
            // Closed: the end of a body without a length, a cut body otherwise.
            if (sized) return fail();
            break;
        }
        uint32_t capacity = capacity_.load(std::memory_order_relaxed);
        if (received == capacity) {
            if (capacity >= kBodyLimit) return fail();
            // Doubles from 65536 to 131072 and so on. Comparing with half the limit first keeps
            // the product from passing the limit or overflowing.
            const uint32_t grown = capacity > kBodyLimit / 2 ? kBodyLimit : capacity * 2;
            // The result goes into a separate pointer, because after a failed realloc the old
            // block is still valid and body_ must keep it for freeBody().
            auto* buffer = static_cast<uint8_t*>(std::realloc(body_, grown));
            if (!buffer) return fail();
            body_ = buffer;
            capacity = grown;
            capacity_.store(grown, std::memory_order_relaxed);
        }
        // Never more than the room left, and at most 1 MiB a turn, so that the state and the
        // progress count are refreshed between pieces.
        const int want = int(std::min<uint32_t>(capacity - received, 1u << 20));
        const int n = recv(socket_, reinterpret_cast<char*>(body_) + received, want, 0);
        if (n <= 0) return fail();
        received += uint32_t(n);
        received_.store(received, std::memory_order_relaxed);
    }
    closeSocket();
    return advance(kReadingBody, kComplete) ? kComplete : fail();
}

// Returns kFailed so that callers can end with "return fail()". A partly filled body stays in
// place until poll() or close() frees it.
int32_t CSimpleHTTPConnection::fail() {
    closeSocket();
    state_.store(kFailed);
    return kFailed;
}

void CSimpleHTTPConnection::setSocket(UINT_PTR socket) {
    std::lock_guard<std::mutex> guard(socketLock_);
    socket_ = socket;
}

void CSimpleHTTPConnection::closeSocket() {
    std::lock_guard<std::mutex> guard(socketLock_);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    // The reset makes a second call harmless, as several paths close the socket more than once.
    socket_ = INVALID_SOCKET;
}

void CSimpleHTTPConnection::releaseThread() {
    if (!thread_) return;
    // Waits without a limit, so the thread must be finished or about to finish when this is
    // called.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void CSimpleHTTPConnection::freeBody() {
    std::free(body_);
    body_ = nullptr;
}

// Downloader.

struct CSimpleHTTPDownloader::ReaderData {
    // Lives on the stack of request(), which therefore may not return before the reader thread has
    // ended.
    std::string host;
    int port = 80;
    std::string path;
    CSimpleHTTPConnection* connection = nullptr;
    DownloadCallback callback = nullptr;
    void* user = nullptr;
    uint8_t* body = nullptr;
    uint32_t size = 0;
    // Counts as failed until the reader has received a body.
    int32_t failed = 1;
};

CSimpleHTTPDownloader::~CSimpleHTTPDownloader() {
    stop();
    connection_.close();
}

DWORD WINAPI CSimpleHTTPDownloader::readerThread(LPVOID pointer) {
    ReaderData& data = *static_cast<ReaderData*>(pointer);
    // Without a callback there is no one to ask, so the body is read straight away.
    bool proceed = data.callback == nullptr;
    for (;;) {
        uint8_t* body = nullptr;
        uint32_t size = 0;
        const int32_t state =
            data.connection->poll(data.host.c_str(), data.port, &body, &size, proceed, data.path.c_str());
        switch (state) {
        case CSimpleHTTPConnection::kFailed:
        case CSimpleHTTPConnection::kNoContent:
            data.failed = 1;
            notify(data.callback, data.user, kDownloadFailed, 0.0f);
            return 0;
        case CSimpleHTTPConnection::kWaitingToRead:
            // Only the answer 1 lets the body through. Any other answer leaves the connection
            // waiting, and the question is put again on the next turn.
            if (!data.callback || data.callback(data.user, kDownloadMayRead, 0, 0.0f, 0) == 1) proceed = true;
            break;
        case CSimpleHTTPConnection::kReadingBody: {
            const float received = float(data.connection->getReceived());
            const float capacity = float(std::max<uint32_t>(data.connection->getCapacity(), 1));
            // A fraction, not a percentage: 250 of 1000 bytes give 250 / 10 / 100 = 0.25. Without
            // a stated length the capacity is that of the buffer, so the value drops back whenever
            // the buffer doubles.
            notify(data.callback, data.user, kDownloadProgress, received / (capacity * 0.01f) / 100.0f);
            break;
        }
        case CSimpleHTTPConnection::kComplete:
            data.body = body;
            data.size = size;
            data.failed = body ? 0 : 1;
            if (!body) notify(data.callback, data.user, kDownloadFailed, 0.0f);
            return 0;
        default: break;
        }
        // The connection thread does the waiting; a short pause keeps this one from spinning.
        Sleep(1);
    }
}

// Blocks until the transfer has ended and returns 0 or 1; each failure has been reported to the
// callback by then. On success the caller frees the body. An empty body also returns 0, but leaves
// the pointer null and the size 0.
int32_t CSimpleHTTPDownloader::request(const char* host, int port, const char* path, uint8_t** body, uint32_t* size,
                                       DownloadCallback callback, void* user) {
    if (body) *body = nullptr;
    if (size) *size = 0;
    ReaderData data;
    data.host = host ? host : "";
    data.port = port;
    data.path = path ? path : "";
    data.connection = &connection_;
    data.callback = callback;
    data.user = user;
    HANDLE reader = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Tested under the lock that also covers the entry in readers_, so stop() either prevents
        // this reader or finds it in the list and waits for it.
        if (!stopped_) {
            connection_.reset();
            reader = startThread(&readerThread, &data, THREAD_PRIORITY_BELOW_NORMAL);
        }
        if (reader) readers_.push_back(reader);
    }
    if (!reader) {
        notify(callback, user, kDownloadFailed, 0.0f);
        return 1;
    }
    WaitForSingleObject(reader, INFINITE);
    {
        std::lock_guard<std::mutex> guard(lock_);
        readers_.erase(std::find(readers_.begin(), readers_.end(), reader));
        CloseHandle(reader);
    }
    readersDone_.notify_all();
    if (data.body && data.size && body && size) {
        *body = data.body;
        *size = data.size;
    } else {
        // An empty body, or one that the caller gave no place for, ends here.
        std::free(data.body);
    }
    return data.failed;
}

int32_t CSimpleHTTPDownloader::download(const char* host, int port, const char* path, const char* target,
                                        DownloadCallback callback, void* user, const uint8_t* expectedSha256) {
    uint8_t* body = nullptr;
    uint32_t size = 0;
    // The callback has already been told of this failure, so it is not called again.
    if (request(host, port, path, &body, &size, callback, user)) return 1;
    // An empty reply is no installer and counts as a failure.
    bool good = body && size;
    if (good && expectedSha256) {
        uint8_t digest[CSHA256::kDigestLength];
        sha256OfBytes(body, size, digest);
        // Compared while the data is still in memory, so a body with the wrong digest never
        // reaches the disk.
        good = std::memcmp(digest, expectedSha256, sizeof digest) == 0;
    }
    if (!good) {
        std::free(body);
        notify(callback, user, kDownloadFailed, 0.0f);
        return 1;
    }
    // Returns 2 when the file could not be made, against 1 for a failed or rejected transfer.
    const std::string written = writeNumberedFile(target ? target : "", body, size);
    std::free(body);
    if (written.empty()) {
        notify(callback, user, kDownloadFailed, 0.0f);
        return 2;
    }
    notify(callback, user, kDownloadFinished, 1.0f);
    return 0;
}

// The flag comes first so that no new reader can start, then the abort makes a running one fail.
// The wait gives up lock_ while it sleeps, which request() needs to take its reader off the list.
// Only then is the connection closed, as no reader polls it any more.
void CSimpleHTTPDownloader::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
    }
    connection_.abort();
    std::unique_lock<std::mutex> guard(lock_);
    readersDone_.wait(guard, [this] { return readers_.empty(); });
    connection_.close();
}

std::string writeNumberedFile(const std::string& path, const void* data, uint32_t size) {
    // Only a forward slash separates the folder: "C:/d/setup.exe" splits into "C:/d/" and
    // "setup.exe". A path that ends in a slash has no name and writes nothing.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return {};
    for (int n = 0; n < kNumberedNames; ++n) {
        const std::string candidate = n ? folder + numberedFileName(name, n) : path;
        const int32_t result = createNewFileCore(candidate.c_str(), data, size);
        if (result == 0) return candidate;
        // A negative result gives up at once; a positive one moves on to the next numbered name.
        if (result < 0) return {};
    }
    // Every name was refused, which callers see as an empty path.
    return {};
}

}  // namespace Oriel
