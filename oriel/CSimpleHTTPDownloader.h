// One file over a plain HTTP/1.1 GET on a socket of its own. A connection thread
// does the socket work, a reader thread polls the connection and reports through
// a callback, and the calling thread waits for the reader.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Oriel {

// Callback events: (user, type, 0, value, 0).
enum EDownloadEvent : int32_t {
    kDownloadProgress = 1,  // value: share received, 0 to 1
    kDownloadFinished = 2,  // the file is written (value 1)
    kDownloadMayRead = 3,   // header complete; answer 1 to read the body
    kDownloadFailed = 4,
};
typedef int32_t (*DownloadCallback)(void* user, int32_t type, int32_t, float value, int32_t);

class CSimpleHTTPConnection {
public:
    enum EState : int32_t {
        kFailed = 0,
        kIdle = 1,
        kStarted = 2,
        kConnecting = 3,
        kSending = 4,
        kReadingHeader = 5,
        kNoContent = 6,
        kWaitingToRead = 7,
        kReadingBody = 8,
        kComplete = 9,
    };
    static constexpr size_t kFieldLength = 255;  // host and path
    static constexpr size_t kRequestLength = 1023;
    static constexpr size_t kHeaderLineLength = 512;
    static constexpr uint32_t kBodyLimit = 256u << 20;

    CSimpleHTTPConnection() = default;
    ~CSimpleHTTPConnection() { close(); }
    CSimpleHTTPConnection(const CSimpleHTTPConnection&) = delete;
    CSimpleHTTPConnection& operator=(const CSimpleHTTPConnection&) = delete;

    // One step; returns the state. In state 9 the body (malloc'd, the caller's
    // from then on) and its size are handed out once.
    int32_t poll(const char* host, int port, uint8_t** body, uint32_t* size, bool proceed, const char* path);
    // Waits for a running connection thread, closes the socket and frees a body
    // not handed out; reset also returns to state 1.
    void reset();
    void close();
    // From any thread: state 0, and a send or receive under way returns at once.
    void abort();
    // The request and its reply over a connected socket (a SOCKET), on the calling
    // thread: what the connection thread does once connected. The connection owns
    // the socket from then on. Returns the state it ends in (0, 6 or 9).
    int32_t exchange(UINT_PTR socket, const char* host, const char* path, bool proceed);

    int32_t getState() const { return state_.load(); }
    uint32_t getReceived() const { return received_.load(std::memory_order_relaxed); }
    uint32_t getCapacity() const { return capacity_.load(std::memory_order_relaxed); }

private:
    static DWORD WINAPI threadEntry(LPVOID connection);
    void connectAndExchange();
    bool copyTarget(const char* host, const char* path);
    int32_t transfer();
    bool sendRequest();
    int32_t readHeader();
    int32_t takeHeaderLine(bool& headerDone);
    int32_t readBody();
    int32_t fail();
    bool advance(int32_t from, int32_t to) { return state_.compare_exchange_strong(from, to); }
    void setSocket(UINT_PTR socket);
    void closeSocket();
    void releaseThread();
    void freeBody();

    HANDLE thread_ = nullptr;
    std::mutex socketLock_;  // the socket's closing against abort's shutdown
    UINT_PTR socket_ = UINT_PTR(~0);
    std::atomic<int32_t> state_{kIdle};
    std::atomic<bool> proceed_{false};
    uint8_t* body_ = nullptr;  // handed over with state 9
    std::atomic<uint32_t> received_{0};
    std::atomic<uint32_t> capacity_{1};
    int64_t contentLength_ = -1;
    bool statusSeen_ = false;
    char path_[kFieldLength + 1] = {};
    char host_[kFieldLength + 1] = {};
    uint16_t port_ = 0;
    char line_[kHeaderLineLength] = {};
    uint32_t lineFill_ = 0;
};

class CSimpleHTTPDownloader {
public:
    CSimpleHTTPDownloader() = default;
    virtual ~CSimpleHTTPDownloader();
    CSimpleHTTPDownloader(const CSimpleHTTPDownloader&) = delete;
    CSimpleHTTPDownloader& operator=(const CSimpleHTTPDownloader&) = delete;

    // Runs one download on the calling thread. The body must be complete and not
    // empty and, with a digest, have that SHA-256; it then goes into a new file at
    // the target, or at the target's name with " (1)", " (2)", ... when that is
    // taken; event 2 follows the write. 0 written; 1 the transfer failed or the
    // body was empty or wrong; 2 no file could be made. Every failure sends event 4.
    int32_t download(const char* host, int port, const char* path, const char* target, DownloadCallback callback,
                     void* user, const uint8_t* expectedSha256 = nullptr);
    // The transfer only, reporting events 1, 3 and 4: the body (free it) and its
    // size. Returns 1 when it failed, 0 otherwise.
    int32_t request(const char* host, int port, const char* path, uint8_t** body, uint32_t* size,
                    DownloadCallback callback, void* user);
    // Ends a running transfer and waits for its threads; later transfers fail at once.
    void stop();

    const CSimpleHTTPConnection& getConnection() const { return connection_; }

private:
    struct ReaderData;
    static DWORD WINAPI readerThread(LPVOID data);

    std::mutex lock_;
    std::condition_variable readersDone_;
    std::vector<HANDLE> readers_;
    bool stopped_ = false;
    CSimpleHTTPConnection connection_;
};

// Writes the bytes into a new file at the path, or at its name numbered " (n)"
// when the name is taken; never replaces a file. The path written, empty when none.
std::string writeNumberedFile(const std::string& path, const void* data, uint32_t size);

}  // namespace Oriel
