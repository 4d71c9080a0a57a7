// Which threads are running a plug-in's audio right now: a binding marks its
// process call, and a host change it applies on the thread that processes.
// What belongs to the GUI (editor views) defers whatever reaches it on a
// marked thread, even where the host made the views on that same thread.
#pragma once

namespace Halyard {

// Marks the calling thread for the scope's lifetime; nests. Never waits or
// allocates.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool m_marked;
};

// True on a thread inside an AudioThreadScope.
bool onAudioThread();

}  // namespace Halyard
