#include "halyard/AudioThread.h"

#include "CORE/CoreThreads.h"

namespace Halyard {

namespace {

// A host may run many plug-ins on worker threads at once.
CThreadMarksOf<64> gAudioThreads;
CThreadMarksOf<64>& audioThreads() { return gAudioThreads; }

std::atomic<int> gMarked{0};

}  // namespace

AudioThreadScope::AudioThreadScope() : m_marked(audioThreads().mark()) {
    if (m_marked) gMarked.fetch_add(1, std::memory_order_relaxed);
}

AudioThreadScope::~AudioThreadScope() {
    if (!m_marked) return;
    audioThreads().unmark();
    gMarked.fetch_sub(1, std::memory_order_relaxed);
}

bool onAudioThread() { return gMarked.load(std::memory_order_relaxed) > 0 && audioThreads().isMarked(); }

}  // namespace Halyard
