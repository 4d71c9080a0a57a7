/*
 * Drives the bank the way a host would: convertIn() takes a host block to the engine's rate, the
 * engine fills its half of the shared buffer, and convertOut() brings that back to the host's
 * rate. Host bundles these steps with an engine that copies, so whatever the output differs by
 * comes from the conversion. Many tests run two banks through the same blocks and require
 * bit-equal output, which pins down shortcuts against the plain path. The others cover block
 * counts, restarts, refused sizes, tracing and the reported delay.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/SampleRateConvertBank.h"
#include "tests/support/signal_lag.h"
#include "tests/support/trace_lines.h"

namespace {

// A two-channel host block and an engine that copies its input to its output.
struct Host {
    // Held by reference, so the bank must outlive the Host. The channel count is read when the
    // Host is made and sizes in and out.
    CSampleRateConvertBank& bank;
    std::vector<std::vector<float>> in, out;
    explicit Host(CSampleRateConvertBank& b, int frames = 4096)
        : bank(b),
          in(static_cast<size_t>(b.channels), std::vector<float>(static_cast<size_t>(frames), 0.0f)),
          out(static_cast<size_t>(b.channels), std::vector<float>(static_cast<size_t>(frames), 0.0f)) {}

    // Runs one host block and returns the engine frame count, or -1 when the bank refuses the
    // block. frames must not exceed the length given to the constructor, since the vectors are not
    // resized.
    int block(int frames) {
        std::vector<const float*> ins;
        std::vector<float*> outs;
        for (int c = 0; c < bank.channels; ++c) {
            ins.push_back(in[c].data());
            outs.push_back(out[c].data());
        }
        const int n = bank.convertIn(ins.data(), frames);
        // The first half of buffer.channels is the engine's input and the second half its output:
        // with two channels, 0 goes to 2 and 1 to 3. A refused block has n = -1 and possibly no
        // buffer, so the copy must be skipped.
        for (int c = 0; n > 0 && c < bank.channels; ++c)
            for (int i = 0; i < n; ++i) bank.buffer.channels[bank.channels + c][i] = bank.buffer.channels[c][i];
        // Called even after a refusal, because the bank then still has to write silence to the
        // host's output.
        bank.convertOut(outs.data());
        return n;
    }
};

TEST(RateConvertBank, UnpreparedBankCopies) {
    CSampleRateConvertBank bank(2);
    // Two channels in and two out share one buffer, hence 4.
    EXPECT_EQ(bank.buffer.channelCount, 4u);
    EXPECT_EQ(bank.buffer.frames, 1024);
    Host h(bank);
    for (int i = 0; i < 600; ++i) {
        h.in[0][i] = 0.001f * i;
        h.in[1][i] = -0.002f * i;
    }
    std::vector<const float*> ins{h.in[0].data(), h.in[1].data()};
    EXPECT_EQ(bank.convertIn(ins.data(), 600), 600);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(bank.buffer.channels[0][i], h.in[0][i]);
        ASSERT_EQ(bank.buffer.channels[1][i], h.in[1][i]);
    }
    // Writes straight to the engine's output half, so the values read back can only have come from
    // there and not from the input.
    bank.buffer.channels[2][599] = 0.25f;
    bank.buffer.channels[3][0] = -0.5f;
    std::vector<float*> outs{h.out[0].data(), h.out[1].data()};
    h.out[0][600] = 7.0f;
    bank.convertOut(outs.data());
    EXPECT_EQ(h.out[0][599], 0.25f);
    EXPECT_EQ(h.out[1][0], -0.5f);
    EXPECT_EQ(h.out[0][600], 7.0f);  // lastInputFrames only
}

TEST(RateConvertBank, BeforeAnyBlockConvertOutWrites512) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    Host h(bank);
    // 9.0f marks frames the bank has not touched. The first 512 must be overwritten and the frame
    // after them left alone, although no block has said how long the output should be.
    for (auto& o : h.out) std::fill(o.begin(), o.end(), 9.0f);
    std::vector<float*> outs{h.out[0].data(), h.out[1].data()};
    bank.convertOut(outs.data());
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 512; ++i) ASSERT_NE(h.out[c][i], 9.0f) << i;
        EXPECT_EQ(h.out[c][512], 9.0f);
    }
}

TEST(RateConvertBank, EqualRatesAreAnExactCopy) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    bank.setOutputRate(48000.0f);
    bank.setMaxBlockSize(1024);
    // 1024 frames at ratio 1, plus 32 frames of margin.
    EXPECT_EQ(bank.maxOutputFrames, 1056);
    Host h(bank);
    for (int b = 0; b < 3; ++b) {
        // The phase runs on across blocks, so a frame repeated or dropped at a block edge would
        // break the exact comparison.
        for (int i = 0; i < 1024; ++i) h.in[0][i] = h.in[1][i] = std::sin(0.01f * (i + 1024 * b));
        EXPECT_EQ(h.block(1024), 1024);
        ASSERT_EQ(std::vector<float>(h.out[0].begin(), h.out[0].begin() + 1024),
                  std::vector<float>(h.in[0].begin(), h.in[0].begin() + 1024));
    }
}

TEST(RateConvertBank, BlockCountsAndSizes) {
    struct Case {
        float in, out;
        int maxOut;
        // Engine frames for successive host blocks of 512. At 48000 to 44100 a block is worth
        // 470.4 frames, and the running total is rounded down: 470, 940, 1411, 1881, 2352 give
        // 470, 470, 471, 470, 471. The other way 557.28 a block makes the fourth one 558.
        std::vector<int> counts;
    } cases[] = {
        {48000.0f, 44100.0f, 502, {470, 470, 471, 470, 471, 470, 470, 471, 470, 471, 470, 470}},
        {44100.0f, 48000.0f, 589, {557, 557, 557, 558, 557, 557, 557, 558, 557, 557, 557, 558}},
    };
    for (const Case& k : cases) {
        CSampleRateConvertBank bank(2);
        bank.setOutputRate(k.out);
        bank.setInputRate(k.in);
        bank.setMaxBlockSize(512);
        // The whole frames of one block plus 32: 470 + 32 = 502 and 557 + 32 = 589.
        EXPECT_EQ(bank.maxOutputFrames, k.maxOut) << k.in;
        Host h(bank);
        for (int i = 0; i < 512; ++i) h.in[0][i] = h.in[1][i] = 0.3f;
        for (size_t b = 0; b < k.counts.size(); ++b) {
            for (auto& o : h.out) std::fill(o.begin(), o.end(), 9.0f);
            EXPECT_EQ(h.block(512), k.counts[b]) << k.in << " block " << b;
            for (int c = 0; c < 2; ++c) {
                // However many frames the engine got, the host gets back exactly the 512 it sent.
                EXPECT_EQ(h.out[c][512], 9.0f);
                for (int i = 0; i < 512; ++i) ASSERT_NE(h.out[c][i], 9.0f) << i;
            }
        }
    }
}

TEST(RateConvertBank, RoundTripKeepsTheSignal) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    bank.setOutputRate(44100.0f);
    bank.setMaxBlockSize(512);
    Host h(bank);
    // DC comes back at its level; a 1 kHz tone at its amplitude.
    std::vector<float> tone;
    // Power is compared instead of samples, so the delay through the converters does not matter.
    // The 30 measured blocks hold 15360 frames, 320 whole periods of the tone at 48 frames each,
    // so the phase does not matter either.
    double inPower = 0.0, outPower = 0.0;
    for (int b = 0; b < 40; ++b) {
        for (int i = 0; i < 512; ++i) {
            h.in[0][i] = 0.5f;
            h.in[1][i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * (512 * b + i) / 48000.0));
        }
        h.block(512);
        if (b < 10) continue;  // settled
        for (int i = 0; i < 512; ++i) {
            ASSERT_NEAR(h.out[0][i], 0.5f, 1e-3f) << b << " " << i;
            inPower += h.in[1][i] * h.in[1][i];
            outPower += h.out[1][i] * h.out[1][i];
        }
    }
    EXPECT_NEAR(std::sqrt(outPower / inPower), 1.0, 0.02);
}

// One configure gives what the three setters in turn give, on a fresh bank
// and on one that ran (a coefficient change under way, positions moved).
// Block b of a sine into channel 0 and its square into channel 1, 256 frames.
void fillBlock(Host& h, int b) {
    // The sine continues from block to block through 256 * b + i. The channels carry different
    // signals, so swapping or mixing them would show.
    for (int i = 0; i < 256; ++i) {
        h.in[0][i] = static_cast<float>(std::sin(0.05 * (256 * b + i)));
        h.in[1][i] = 0.5f * h.in[0][i] * h.in[0][i];
    }
}

// Two banks' blocks recorded one after the other: the second half repeats the first.
void expectHalvesEqual(const std::vector<std::vector<float>>& outs, const std::string& what) {
    // outs must be filled by the first bank completely and then by the second with the same number
    // of entries. The comparison is exact, so a NaN on either side fails as well.
    const size_t half = outs.size() / 2;
    ASSERT_EQ(outs.size(), 2 * half) << what;
    for (size_t k = 0; k < half; ++k) ASSERT_EQ(outs[k], outs[half + k]) << what << " " << k;
}

TEST(RateConvertBank, ConfigureIsTheThreeSettersInTurn) {
    struct Case {
        float fromIn, fromOut, in, out;
        int frames;
    };
    // The case with rate 0 and 0 frames checks that configure() treats values the setters ignore
    // in the same way they do.
    const Case cases[] = {
        {44100.0f, 44100.0f, 48000.0f, 96000.0f, 512},  {44100.0f, 88200.0f, 48000.0f, 768000.0f, 2048},
        {48000.0f, 44100.0f, 96000.0f, 44100.0f, 300},  {44100.0f, 44100.0f, 0.0f, 44100.0f, 0},
        {96000.0f, 48000.0f, 48000.0f, 48000.0f, 1024},
    };
    for (const Case& c : cases)
        for (int ranBlocks : {0, 3}) {
            CSampleRateConvertBank setters(2), configured(2);
            std::vector<std::vector<float>> outs;
            // The loop order puts the setters' output in the first half of outs and the configured
            // bank's in the second, as expectHalvesEqual() needs.
            for (CSampleRateConvertBank* bank : {&setters, &configured}) {
                bank->setInputRate(c.fromIn);
                bank->setOutputRate(c.fromOut);
                bank->setMaxBlockSize(256);
                Host h(*bank);
                for (int b = 0; b < 12; ++b) {
                    fillBlock(h, b);
                    // With ranBlocks = 0 the change meets a bank that has not run yet; with 3 it
                    // meets filled FIFOs and moved read positions.
                    if (b == ranBlocks) {
                        if (bank == &setters) {
                            bank->setInputRate(c.in);
                            bank->setOutputRate(c.out);
                            bank->setMaxBlockSize(c.frames);
                        } else {
                            bank->configure(c.in, c.out, c.frames);
                        }
                    }
                    // Blocks before the change are run for the state they leave, but not recorded.
                    if (b < ranBlocks) {
                        h.block(256);
                        continue;
                    }
                    h.block(256);
                    for (const std::vector<float>& o : h.out) outs.push_back({o.begin(), o.begin() + 256});
                }
            }
            expectHalvesEqual(outs,
                              std::to_string(c.in) + " " + std::to_string(c.out) + " " + std::to_string(ranBlocks));
            EXPECT_EQ(configured.maxInputFrames, setters.maxInputFrames);
            EXPECT_EQ(configured.maxOutputFrames, setters.maxOutputFrames);
            EXPECT_EQ(configured.getDelay(), setters.getDelay());
        }
}

// A bank that held only zeros (fresh, or reset after blocks) reconfigured with
// heldOnlyZeros converts as one whose buffers are made anew, and keeps the
// buffer whose size stays.
// Made configured, and then taken to other rates keeping its zeros (the rings
// growing into their room and back): a bank converts as one made and then
// configured, then configured anew.
TEST(RateConvertBank, MadeConfiguredIsMadeThenConfigured) {
    struct Case {
        float in, out;
        int frames;
        float laterIn, laterOut;
    };
    const Case cases[] = {
        {44100.0f, 705600.0f, 512, 48000.0f, 768000.0f}, {48000.0f, 96000.0f, 512, 44100.0f, 88200.0f},
        {44100.0f, 176400.0f, 0, 192000.0f, 768000.0f},  {96000.0f, 48000.0f, 300, 88200.0f, 44100.0f},
        {44100.0f, 44100.0f, 2048, 48000.0f, 384000.0f},
    };
    for (const Case& c : cases) {
        // One bank gets its rates and block size in the constructor, the other is made with
        // defaults and then configured. The rest of the test must not be able to tell them apart.
        CSampleRateConvertBank made(2, c.in, c.out, c.frames), remade(2);
        remade.configure(c.in, c.out, c.frames);
        std::vector<std::vector<float>> outs;
        for (CSampleRateConvertBank* bank : {&made, &remade}) {
            Host h(*bank);
            for (int b = 0; b < 12; ++b) {
                // The last argument is the caller's word that the bank holds only zeros. Only the
                // first bank passes true, so its way of reusing storage is measured against a bank
                // that makes no such claim.
                if (b == 4) bank->configure(c.laterIn, c.laterOut, c.frames, bank == &made);
                if (b == 8) bank->configure(c.in, c.out, c.frames, bank == &made);
                // These two turns only change the rates, so each bank records ten blocks, not
                // twelve.
                if (b == 4 || b == 8) continue;
                fillBlock(h, b);
                h.block(256);
                for (const std::vector<float>& o : h.out) outs.push_back({o.begin(), o.begin() + 256});
                // Zeros again before the next change of rate.
                if (b == 3 || b == 7) bank->reset();
            }
        }
        expectHalvesEqual(outs, std::to_string(c.in) + " " + std::to_string(c.out));
        EXPECT_EQ(made.maxOutputFrames, remade.maxOutputFrames);
        EXPECT_EQ(made.getDelay(), remade.getDelay());
    }
}

// A bank whose buffer is not zeroed when made converts as a zeroed one for an
// engine that writes every frame it reads: nothing reads the frames before.
TEST(RateConvertBank, BufferLeftUnzeroedConvertsAsAZeroedOne) {
    struct Case {
        float in, out, laterIn;
        int frames, block;
    };
    const Case cases[] = {{44100.0f, 88200.0f, 48000.0f, 512, 512},
                          {48000.0f, 768000.0f, 44100.0f, 512, 300},
                          {96000.0f, 48000.0f, 88200.0f, 256, 256}};
    for (const Case& c : cases) {
        // The fifth argument, false, leaves the new buffer unzeroed; the second bank uses the
        // default.
        CSampleRateConvertBank unzeroed(2, c.in, c.out, c.frames, false), zeroed(2, c.in, c.out, c.frames);
        std::vector<std::vector<float>> outs;
        for (CSampleRateConvertBank* bank : {&unzeroed, &zeroed}) {
            // Fills the unzeroed bank's buffer with NaN in place of chance contents. A NaN that
            // reached the output would spoil the comparison, since NaN is not equal even to
            // itself, so a read of an unwritten frame cannot pass unnoticed.
            const auto spoil = [&] {
                if (bank != &unzeroed) return;
                for (unsigned k = 0; k < bank->buffer.channelCount; ++k)
                    std::fill_n(bank->buffer.channels[k], bank->buffer.frames, std::nanf(""));
            };
            spoil();
            Host h(*bank);
            for (int b = 0; b < 8; ++b) {
                // Rate changes after a reset, which keep the buffer.
                if (b == 3 || b == 6) {
                    bank->reset();
                    const float rate = b == 3 ? c.laterIn : c.in;
                    // The output rate is scaled along with the input rate, for example 48000 *
                    // 88200 / 44100 = 96000. The ratio and so the frames per block stay the same,
                    // which lets the buffer be kept.
                    bank->configure(rate, rate * c.out / c.in, c.frames, true);
                    // The reset zeroed the buffer, so the NaNs have to be put back before the next
                    // block.
                    spoil();
                }
                fillBlock(h, b);
                h.block(c.block);
                for (const std::vector<float>& o : h.out) outs.push_back({o.begin(), o.begin() + c.block});
            }
        }
        expectHalvesEqual(outs, std::to_string(c.in) + " " + std::to_string(c.out));
    }
}

TEST(RateConvertBank, ReconfiguringABankOfZerosKeepsWhatFitsAndConvertsTheSame) {
    struct Case {
        float fromIn, fromOut, in, out;
        int fromFrames, frames;
        bool fits;  // the buffer keeps its size
    };
    // The buffer size follows from the block size and the ratio of the rates. 44100 to 705600 and
    // 48000 to 768000 are both 16, or 8192 frames for 512, so it fits; going from ratio 2 to 4, or
    // from 256 frames to 512, does not.
    const Case cases[] = {
        {44100.0f, 705600.0f, 48000.0f, 768000.0f, 512, 512, true},
        {44100.0f, 88200.0f, 48000.0f, 96000.0f, 512, 512, true},
        {96000.0f, 48000.0f, 88200.0f, 44100.0f, 512, 512, true},
        {48000.0f, 96000.0f, 44100.0f, 176400.0f, 512, 512, false},
        {44100.0f, 176400.0f, 96000.0f, 384000.0f, 256, 512, false},
    };
    for (const Case& c : cases)
        for (int ranBlocks : {0, 3}) {
            CSampleRateConvertBank kept(2), remade(2);
            std::vector<std::vector<float>> outs;
            for (CSampleRateConvertBank* bank : {&kept, &remade}) {
                bank->configure(c.fromIn, c.fromOut, c.fromFrames);
                Host h(*bank);
                for (int b = 0; b < ranBlocks; ++b) {
                    // The level differs from block to block and between channels, so leftovers
                    // from before the reset would show in the later output.
                    std::fill(h.in[0].begin(), h.in[0].begin() + 256, 0.25f * float(b + 1));
                    std::fill(h.in[1].begin(), h.in[1].begin() + 256, -0.5f);
                    h.block(256);
                }
                // A fresh bank already holds zeros; one that ran needs the reset before it may be
                // configured with the zeros claim.
                if (ranBlocks > 0) bank->reset();
                // Taken before configure(), because the check below is that the same storage is
                // still in use, which equal sizes alone would not prove.
                const float* before = bank->buffer.channels ? bank->buffer.channels[0] : nullptr;
                // Only kept claims zeros. remade takes the plain path and supplies the reference
                // output.
                bank->configure(c.in, c.out, c.frames, bank == &kept);
                if (bank == &kept && c.fits) {
                    EXPECT_EQ(bank->buffer.channels[0], before) << c.in << " " << c.out;
                }
                for (int b = 0; b < 8; ++b) {
                    fillBlock(h, b);
                    h.block(256);
                    for (const std::vector<float>& o : h.out) outs.push_back({o.begin(), o.begin() + 256});
                }
            }
            expectHalvesEqual(outs,
                              std::to_string(c.in) + " " + std::to_string(c.out) + " " + std::to_string(ranBlocks));
            EXPECT_EQ(kept.maxOutputFrames, remade.maxOutputFrames);
            EXPECT_EQ(kept.getDelay(), remade.getDelay());
        }
}

TEST(RateConvertBank, RateOfZeroRestartsWithoutChangingTheRate) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    bank.setOutputRate(44100.0f);
    bank.setMaxBlockSize(512);
    Host h(bank);
    // Four blocks use up 470, 470, 471, 470, so without a restart the next three would be 471,
    // 470, 470.
    const std::vector<int> start{470, 470, 471};
    for (int b = 0; b < 4; ++b) h.block(512);
    bank.setInputRate(0.0f);
    EXPECT_EQ(bank.inputRate, 48000.0f);
    for (int want : start) EXPECT_EQ(h.block(512), want);  // read positions restarted
    // Negative and infinite rates are ignored like zero but restart the positions too. Otherwise
    // the sequence would go on with 470, 471, 470 here.
    bank.setOutputRate(-44100.0f);
    EXPECT_EQ(bank.outputRate, 44100.0f);
    bank.setOutputRate(INFINITY);
    EXPECT_EQ(bank.outputRate, 44100.0f);
    for (int want : start) EXPECT_EQ(h.block(512), want);
}

TEST(RateConvertBank, ResetSilencesButKeepsPositions) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    bank.setOutputRate(44100.0f);
    bank.setMaxBlockSize(512);
    Host h(bank);
    for (int i = 0; i < 512; ++i) h.in[0][i] = h.in[1][i] = 0.8f;
    // Twelve blocks of one unbroken run. After the reset the counts must follow from index 6: 470,
    // 471, where a restart would give 470, 470.
    const std::vector<int> counts{470, 470, 471, 470, 471, 470, 470, 471, 470, 471, 470, 470};
    for (int b = 0; b < 6; ++b) EXPECT_EQ(h.block(512), counts[b]);
    // Shows that the output had settled at 0.8, so the zeros found after the reset come from the
    // reset and not from the start of the run.
    for (int i = 0; i < 5; ++i) ASSERT_NEAR(h.out[0][i], 0.8f, 1e-3f) << i;
    bank.reset();
    // All four buffer channels are checked over their full length, the engine's output half
    // included.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < bank.buffer.frames; ++i) ASSERT_EQ(bank.buffer.channels[c][i], 0.0f);
    for (int b = 6; b < 12; ++b) {
        EXPECT_EQ(h.block(512), counts[b]);  // the sequence goes on
        if (b != 6) continue;
        // The output FIFO restarted at its prefill of zeros.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5; ++i) ASSERT_EQ(h.out[c][i], 0.0f) << i;
    }
}

TEST(RateConvertBank, ResetAlsoEmptiesTheFilters) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    bank.setOutputRate(44100.0f);
    bank.setMaxBlockSize(512);
    Host h(bank);
    // A single NaN in a recursive filter feeds back into its state and never dies away, so any
    // state that reset() missed would turn up in the silent blocks that follow.
    for (int i = 0; i < 512; ++i) h.in[0][i] = h.in[1][i] = i == 100 ? NAN : 0.5f;
    h.block(512);
    bank.reset();
    for (int i = 0; i < 512; ++i) h.in[0][i] = h.in[1][i] = 0.0f;
    // Silence in, silence out: nothing of the filters' past recursion is left.
    for (int b = 0; b < 4; ++b) {
        h.block(512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(h.out[c][i], 0.0f) << "block " << b << " channel " << c << " at " << i;
    }
}

TEST(RateConvertBank, ChannelCountAndBlockSizeEdges) {
    // A count of 0 or below falls back to 2 channels.
    CSampleRateConvertBank none(0), negative(-3), three(3);
    EXPECT_EQ(none.channels, 2);
    EXPECT_EQ(negative.channels, 2);
    EXPECT_EQ(three.buffer.channelCount, 6u);
    none.setMaxBlockSize(0);
    none.setMaxBlockSize(-8);
    EXPECT_EQ(none.maxInputFrames, 1024);
    // With no rate set the bank copies, so its largest output is the block itself, without the 32
    // frames of margin.
    EXPECT_EQ(none.maxOutputFrames, 1024);
    EXPECT_EQ(none.buffer.frames, 1024);
}

TEST(RateConvertBank, ChannelsHoldTheLongerSide) {
    // 1024 frames at 48000 to 22050 give 502 output frames, but an unprepared
    // converter would copy 1024: every channel keeps room for both.
    CSampleRateConvertBank bank(2);
    bank.setInputRate(48000.0f);
    bank.setOutputRate(22050.0f);
    // 1024 * 22050 / 48000 = 470.4, and 470 + 32 = 502. The buffer still takes the longer input
    // side.
    EXPECT_EQ(bank.maxOutputFrames, 502);
    EXPECT_EQ(bank.buffer.frames, 1024);
    Host h(bank);
    EXPECT_EQ(h.block(1024), 470);
}

TEST(RateConvertBank, RefusedPlanTracesOneLineAndRefusedBlocksAreCounted) {
    // The counts are shared between tests, and reporting them clears them. Doing it before the
    // trace capture starts keeps old refusals out of the lines checked below.
    Core::traceReport();  // drops what earlier tests counted
    qor_test::TraceLines trace;
    CSampleRateConvertBank bank(2);
    bank.setOutputRate(192000.0f);
    EXPECT_TRUE(trace.lines().empty()) << "plans it can hold trace nothing";
    // 1024 * 192000 / 2 + 32 = 98304032 frames, above the limit of 16777216 that the trace names.
    // The line is written when the rate is set, not when audio runs.
    bank.setInputRate(2.0f);
    EXPECT_EQ(trace.take(), std::vector<std::string>{"qor trace: rate converter plan refused: 1024 frames from 2 Hz "
                                                     "to 192000 Hz need 98304032 frames, above 16777216"});
    // The audio thread only counts; the idle's report names the count.
    Host h(bank);
    // Two refusals with no line traced yet; the report below must turn them into one line with the
    // count.
    EXPECT_EQ(h.block(512), -1);
    EXPECT_EQ(h.block(512), -1);
    EXPECT_TRUE(trace.lines().empty());
    Core::traceReport();
    EXPECT_EQ(trace.take(), std::vector<std::string>{"qor trace: rate converter refused a block (no buffer, or above "
                                                     "its maximum block): 2 times"});
    // 16 * 96000 = 1536000 frames is below the limit, so the same rates can be held again. The
    // earlier report cleared the count, so the next one has nothing to say.
    bank.setMaxBlockSize(16);
    EXPECT_GT(h.block(16), 0);
    Core::traceReport();
    EXPECT_TRUE(trace.lines().empty());
}

// A converter's output FIFO grows with the rate it writes at: a rate that
// would take it past the bank's limit is refused like any plan too large,
// before anything is allocated.
TEST(RateConvertBank, RatesWhoseFifosTheBankCannotHoldAreRefused) {
    // The engine buffer alone would not rule out the refused cases: 1.0e11 / 44100 is about 2.27
    // million frames, and an input at 2.2e12 Hz needs hardly any. It is the converter writing at
    // the high rate whose FIFO grows too large, the one back to the host when the input rate is
    // high.
    const struct {
        float inputRate, outputRate;
        int maxBlock;
        bool held;
    } cases[] = {
        {1.0e9f, 44100.0f, 1024, true},
        {2.2e12f, 44100.0f, 1024, false},
        {44100.0f, 2.0e10f, 1, true},
        {44100.0f, 1.0e11f, 1, false},
    };
    for (const auto& c : cases) {
        CSampleRateConvertBank bank(2);
        // Set before the rates, so that the small block size is already in force when the high
        // output rate is planned.
        bank.setMaxBlockSize(c.maxBlock);
        bank.setInputRate(c.inputRate);
        bank.setOutputRate(c.outputRate);
        EXPECT_EQ(bank.buffer.channels != nullptr, c.held) << c.inputRate << " " << c.outputRate;
        Host h(bank);
        // A held bank may return 0: one frame at 1.0e9 Hz is far less than one at 44100. Only -1
        // means refused.
        EXPECT_EQ(h.block(1) >= 0, c.held) << c.inputRate << " " << c.outputRate;
    }
}

TEST(RateConvertBank, BufferThatCannotBeSizedGivesSilence) {
    CSampleRateConvertBank bank(2);
    bank.setInputRate(2.0f);
    bank.setOutputRate(192000.0f);
    bank.setMaxBlockSize(4096);  // 4096 * 96000 frames: more than the bank holds
    EXPECT_EQ(bank.buffer.channels, nullptr);
    Host h(bank);
    for (auto& in : h.in) std::fill(in.begin(), in.end(), 0.5f);
    for (auto& o : h.out) std::fill(o.begin(), o.end(), 9.0f);
    // The refused block must still write zeros over the 512 frames asked for, and nothing beyond
    // them, instead of leaving the host's old contents to be played.
    EXPECT_EQ(h.block(512), -1);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 512; ++i) ASSERT_EQ(h.out[c][i], 0.0f) << i;
        EXPECT_EQ(h.out[c][512], 9.0f);
    }
    bank.setMaxBlockSize(16);  // a size it can hold brings it back
    // Stops the test if the buffer did not come back, before the next block writes through it.
    ASSERT_NE(bank.buffer.channels, nullptr);
    EXPECT_GT(h.block(16), 0);

    // A block longer than the largest the bank was sized for is refused the
    // same way, and the next block that fits converts again.
    for (auto& o : h.out) std::fill(o.begin(), o.end(), 9.0f);
    // One frame above the maximum of 16 is enough for a refusal, though the buffer itself exists
    // this time.
    EXPECT_EQ(h.block(17), -1);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 17; ++i) ASSERT_EQ(h.out[c][i], 0.0f) << i;
        EXPECT_EQ(h.out[c][17], 9.0f);
    }
    EXPECT_GT(h.block(16), 0);
    // The input is 0.5 throughout and a refused block writes zeros, so a non-zero first frame
    // shows that real signal is flowing again.
    EXPECT_NE(h.out[0][0], 0.0f);
}

}  // namespace

namespace {

// Noise through the bank with an engine that copies: the output lines up with
// the input at the delay the bank reports, at rates above and below its own.
TEST(RateConvertBank, ReportedDelayIsWhereTheOutputLinesUp) {
    // Only the input rate is set, so the output side stays at its default, which the last check in
    // the loop relies on.
    for (float rate : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        CSampleRateConvertBank bank(2);
        bank.setInputRate(rate);
        bank.setMaxBlockSize(512);
        // A quarter of a second of noise. Noise lines up with itself at a single lag, where a tone
        // would match again at every period.
        const std::vector<float> in = qor_test::whiteNoise(size_t(rate / 4), 99);
        std::vector<float> out(in.size());
        Host h(bank, 512);
        for (size_t done = 0; done < in.size(); done += 512) {
            // The last block is usually shorter than 512, so the bank is also run at a length
            // other than its maximum.
            const int n = int(std::min<size_t>(512, in.size() - done));
            std::copy_n(in.begin() + long(done), n, h.in[0].begin());
            std::copy_n(in.begin() + long(done), n, h.in[1].begin());
            h.block(n);
            std::copy_n(h.out[0].begin(), n, out.begin() + long(done));
        }
        const double delay = bank.getDelay();
        // Searches lags from 0 to 64 host frames. The reported delay must agree within one frame,
        // because it need not be whole while the lag counts frames.
        const qor_test::Lag found = qor_test::bestLag(in, out, 0, 64);
        EXPECT_NEAR(found.lag, delay, 1.0) << rate;
        EXPECT_GT(found.correlation, 0.3) << rate;  // off the lag it stays near 0
        if (rate == 44100.0f) {
            // Equal rates are copied straight through, so the delay is exactly 0 and not just
            // small.
            EXPECT_EQ(delay, 0.0);
        }
    }
}

}  // namespace
