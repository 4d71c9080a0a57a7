// What tests and snapshot tools read from the headless windows and inject into them.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "window_internal.h"

using namespace qor_window;

namespace qor_platform {

// With no native parent the window is headless. It has no class or procedure, so messages sent to
// it answer 0 until SetWindowLongPtrW installs one.
HWND createHostWindow(int x, int y, int width, int height) { return newWindow(nullptr, x, y, width, height); }

void setKeyDown(int key, bool down) { state().keys[key] = down; }
void clearKeyState() { state().keys.clear(); }
void setCursorPos(int x, int y) { state().cursor = POINT{x, y}; }

// Handles are collected under the lock and painted after its release, because the procedures call
// find, which takes the same lock.
void paintWindows() {
    std::vector<HWND> order;
    {
        std::lock_guard<std::mutex> lock(state().tables);
        std::vector<Window*> stack;
        for (auto& entry : state().windows)
            if (!entry.second->parent) stack.push_back(entry.second.get());
        while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            order.push_back(w->handle);
            // Pushed in reverse so that the first child is popped first: a parent is painted, then
            // its first child with everything below it, then the second.
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (HWND handle : order) {
        // An earlier paint may have destroyed this window, which is why handles were kept and not
        // pointers.
        Window* w = find(handle);
        if (w && w->hasUpdate) {
            if (w->proc)
                w->proc(handle, WM_PAINT, 0, 0);
            else
                w->hasUpdate = false;
        }
    }
}

const BYTE* windowPixels(HWND window, int* width, int* height) {
    Window* w = find(window);
    if (!w || !w->dc) return nullptr;
    return memoryDCPixels(w->dc, width, height);
}

// Only looks: the area stays pending, and out is left untouched when there is none.
bool pendingUpdate(HWND window, RECT* out) {
    Window* w = find(window);
    if (!w || !w->hasUpdate) return false;
    if (out) *out = w->update;
    return true;
}

int windowCallCount(const char* name) {
    std::lock_guard<std::mutex> lock(state().tables);
    int n = 0;
    for (const WindowCall& call : state().calls) n += std::strcmp(call.name, name) == 0;
    return n;
}

// Points into the call record, so use it before another call is recorded or the record is cleared.
const WindowCall* lastWindowCall(const char* name) {
    std::lock_guard<std::mutex> lock(state().tables);
    for (auto it = state().calls.rbegin(); it != state().calls.rend(); ++it)
        if (std::strcmp(it->name, name) == 0) return &*it;
    return nullptr;
}

void clearWindowCalls() {
    std::lock_guard<std::mutex> lock(state().tables);
    state().calls.clear();
}

int postedMessageCount() { return static_cast<int>(windowMessagesQueued(GetCurrentThreadId()).size()); }

const PostedMessage* postedMessage(int index) {
    std::vector<PostedMessage>& view = state().postedView;
    // The view is rebuilt on each call, so a pointer from an earlier one is no longer valid.
    view.clear();
    for (const MSG& m : windowMessagesQueued(GetCurrentThreadId()))
        view.push_back(PostedMessage{m.hwnd, m.message, m.wParam, m.lParam});
    if (index < 0 || index >= static_cast<int>(view.size())) return nullptr;
    return &view[static_cast<size_t>(index)];
}

void deliverPosted() {
    const std::vector<MSG> queued = windowMessagesQueued(GetCurrentThreadId());
    // The queue is emptied before dispatching, so messages that the handlers post wait for the
    // next call instead of being lost or delivered in this one.
    dropWindowMessages(GetCurrentThreadId(), nullptr);
    for (const MSG& m : queued) DispatchMessageW(&m);
}

void clearPosted() { dropWindowMessages(GetCurrentThreadId(), nullptr); }

const char* windowClassName(HWND window) {
    Window* w = find(window);
    return w ? w->classNameUtf8.c_str() : nullptr;
}

int liveWindowCount() {
    std::lock_guard<std::mutex> lock(state().tables);
    return static_cast<int>(state().windows.size());
}

HWND foreignParent(HWND window) {
    Window* w = find(window);
    return w ? w->foreignParent : nullptr;
}

}  // namespace qor_platform
