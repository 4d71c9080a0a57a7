/*
 * Answers dialog requests from prepared queues, one per dialog kind and served oldest first, while
 * logging each request, with one mutex guarding both.
 */
#include "win32/dialog_script.h"

#include <deque>
#include <map>
#include <mutex>

namespace qor_platform {
namespace {
std::mutex gLock;
std::map<std::string, std::deque<DialogAnswer>> gAnswers;
std::vector<DialogRequest> gRequests;
}  // namespace

void scriptDialogAnswer(const std::string& kind, const DialogAnswer& answer) {
    std::lock_guard<std::mutex> g(gLock);
    gAnswers[kind].push_back(answer);
}

// The request is logged before the lookup, so one without a prepared answer still shows up in
// dialogRequests. In that case the result is false and answer stays unchanged.
bool takeDialogAnswer(const DialogRequest& request, DialogAnswer& answer) {
    std::lock_guard<std::mutex> g(gLock);
    gRequests.push_back(request);
    auto it = gAnswers.find(request.kind);
    if (it == gAnswers.end() || it->second.empty()) return false;
    answer = it->second.front();
    it->second.pop_front();
    return true;
}

std::vector<DialogRequest> dialogRequests() {
    std::lock_guard<std::mutex> g(gLock);
    return gRequests;
}

size_t pendingDialogAnswers() {
    std::lock_guard<std::mutex> g(gLock);
    size_t n = 0;
    for (auto& kv : gAnswers) n += kv.second.size();
    return n;
}

void resetDialogScript() {
    std::lock_guard<std::mutex> g(gLock);
    gAnswers.clear();
    gRequests.clear();
}

}  // namespace qor_platform
