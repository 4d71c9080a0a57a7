// A sample-rate converter bank driven by arbitrary rates, block sizes, resets
// and blocks of 0 .. maxInputFrames frames. Checks that convertIn stays inside
// the bank's channels and that convertOut writes exactly the host's block.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/SampleRateConvertBank.h"

namespace {
struct Reader {
    const uint8_t* p;
    size_t n;
    bool more() const { return n > 0; }
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    float rawFloat() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(byte()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    int number() { return static_cast<int16_t>(byte() | (byte() << 8)); }
};

// Channel and converter FIFO lengths this harness lets the bank allocate;
// plans beyond the bank's own limit are still tried, since the bank refuses
// those itself.
constexpr double kBudget = 1 << 18;
constexpr double kBankLimit = 1 << 24;
constexpr int kMaxHostBlock = 1 << 15;
constexpr float kGuard = 12345.0f;

bool affordable(double maxIn, float in, float out) {
    const double planned = maxIn * static_cast<double>(out / in) + 32.0;
    double needed = std::max(planned, maxIn);
    // Each converter's FIFO grows with the rate it writes at.
    if (needed <= kBankLimit)
        needed = std::max({needed, libFX::CSampleRateConvert_32::fifoFrames(out, static_cast<int>(planned)),
                           libFX::CSampleRateConvert_32::fifoFrames(in, static_cast<int>(maxIn))});
    return !(needed > kBudget && needed <= kBankLimit);
}
float usable(float hz, float keep) { return hz > 1.0f && std::isfinite(hz) ? hz : keep; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const int channels = static_cast<int8_t>(r.byte()) % 5;  // includes 0 and negatives
    CSampleRateConvertBank bank(channels);
    const int ch = bank.channels;
    std::vector<std::vector<float>> in(static_cast<size_t>(ch)), out(static_cast<size_t>(ch));
    int steps = 0;
    while (r.more() && ++steps < 64) {
        switch (r.byte() % 5) {
        case 0: {
            const float hz = r.rawFloat();
            if (affordable(bank.maxInputFrames, usable(hz, bank.inputRate), bank.outputRate)) bank.setInputRate(hz);
            break;
        }
        case 1: {
            const float hz = r.rawFloat();
            if (affordable(bank.maxInputFrames, bank.inputRate, usable(hz, bank.outputRate))) bank.setOutputRate(hz);
            break;
        }
        case 2: {
            const int frames = r.number();
            if (frames <= 0 || affordable(frames, bank.inputRate, bank.outputRate)) bank.setMaxBlockSize(frames);
            break;
        }
        case 3: bank.reset(); break;
        default: {
            const int top = bank.maxInputFrames < kMaxHostBlock ? bank.maxInputFrames : kMaxHostBlock;
            const int frames = static_cast<int>(static_cast<uint16_t>(r.number())) % (top + 1);
            std::vector<const float*> ins;
            std::vector<float*> outs;
            for (int c = 0; c < ch; ++c) {
                in[c].assign(static_cast<size_t>(frames), 0.0f);
                for (int i = 0; i < frames; ++i) in[c][i] = (static_cast<int>(r.byte()) - 128) / 128.0f;
                out[c].assign(static_cast<size_t>(frames) + 1, kGuard);
                ins.push_back(in[c].data());
                outs.push_back(out[c].data());
            }
            const int n = bank.convertIn(ins.data(), frames);
            // Refused only when the bank could not be sized.
            if (n < -1 || (n == -1 && bank.buffer.channels) || (n > 0 && n > bank.buffer.frames)) __builtin_trap();
            for (int c = 0; c < ch; ++c)
                for (int i = 0; i < n; ++i) bank.buffer.channels[ch + c][i] = bank.buffer.channels[c][i] * 0.5f;
            bank.convertOut(outs.data());
            for (int c = 0; c < ch; ++c) {
                if (out[c][static_cast<size_t>(frames)] != kGuard) __builtin_trap();
                for (int i = 0; i < frames; ++i)
                    if (out[c][i] == kGuard) __builtin_trap();
            }
            break;
        }
        }
    }
    return 0;
}
