// Answers for message boxes and dialogs. Windows are headless, so whatever would
// ask the user takes its answer from this per-process script; tests fill it and
// read back what was asked. With an empty script each kind gives its default.
#pragma once
#include <string>
#include <vector>

namespace qor_platform {

struct DialogRequest {
    std::string kind;     // "messagebox", "open-file", "save-file", "folder", ...
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    unsigned style = 0;
};

struct DialogAnswer {
    int code = 0;      // button or result code
    std::string text;  // chosen path or typed text, UTF-8
};

// Queues an answer for the next request of the given kind.
void scriptDialogAnswer(const std::string& kind, const DialogAnswer& answer);
// Records the request and gives the next queued answer of its kind; false when none is queued.
bool takeDialogAnswer(const DialogRequest& request, DialogAnswer& answer);
// Every request made since the last reset, oldest first.
std::vector<DialogRequest> dialogRequests();
// Answers still queued, of every kind.
size_t pendingDialogAnswers();
void resetDialogScript();

}  // namespace qor_platform
