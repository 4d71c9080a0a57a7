/*
 * Guards the meter views with an attached flag and a count of running feeds, so that withdraw can
 * wait until the audio thread has let go of them.
 */
#include "insertfx/CMeterHandOver.h"

#include <thread>

void CMeterHandOver::attach(CLEDVUMeter* input, CLEDVUMeter* output, CLimiterGainReductionVU* gainReduction,
                            Velum::CSysPage* page) {
    withdraw();
    input_ = input;
    output_ = output;
    gainReduction_ = gainReduction;
    page_ = page;
    count_ = 0;
    pageShown_.store(false, std::memory_order_relaxed);
    // Without both level meters and the page nothing is fed.
    if (input && output && page) attached_.store(true, std::memory_order_seq_cst);
}

void CMeterHandOver::withdraw() {
    attached_.store(false, std::memory_order_seq_cst);
    while (inFlight_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

bool CMeterHandOver::enter() {
    // Counted before the flag is read, while withdraw clears the flag before reading the count;
    // with this order a feed either sees the flag cleared or is waited for.
    inFlight_.fetch_add(1, std::memory_order_seq_cst);
    if (attached_.load(std::memory_order_seq_cst)) return true;
    leave();
    return false;
}
