// Makes the twelve recorded noises of the Groovewear effect and its two sound
// packs, the same bytes on every run:
//   qor-groovewear-sounds OUTPUT_DIR
// writes OUTPUT_DIR/Sounds/<name>.wav and OUTPUT_DIR/sounds1.pack,
// OUTPUT_DIR/sounds2.pack. Fails (exit 1) when a file cannot be written or an
// entry would go into a pack uncompressed. README.md gives each file's recipe.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/groovewear/GroovewearSounds.h"
#include "halyard/ResourcePackBuilder.h"

namespace {

using Groovewear::kSoundTable;
constexpr double kRate = Groovewear::kSoundRate;
constexpr double kTwoPi = 6.283185307179586;

// xorshift32: the same numbers on every machine.
struct Random {
    uint32_t state;
    // A state of 0 would stay 0 through every shift and XOR, so a zero seed becomes 1.
    explicit Random(uint32_t seed) : state(seed ? seed : 1u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Keeps the top 24 bits and divides by 2^24, so 0 can occur but 1 cannot; scaling by a length
    // therefore gives an index below that length.
    double uniform() { return double(next() >> 8) / 16777216.0; }  // 0 .. 1
    double bipolar() { return 2.0 * uniform() - 1.0; }
};

struct Stereo {
    std::vector<double> l, r;
    explicit Stereo(size_t n) : l(n, 0.0), r(n, 0.0) {}
    size_t size() const { return l.size(); }
};

// A second-order Butterworth low-pass, run twice around a cyclic signal so
// that its state at the end matches its start: the loop has no seam.
void cyclicLowPass(std::vector<double>& x, double hz) {
    // The tangent makes the cutoff land on hz after the bilinear transform; hz must stay below
    // half the rate. A q of 1/sqrt(2) gives the Butterworth response.
    const double k = std::tan(M_PI * hz / kRate), q = M_SQRT1_2;
    const double norm = 1.0 / (1.0 + k / q + k * k);
    const double b0 = k * k * norm, b1 = 2.0 * b0, b2 = b0;
    const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<double> y(x.size());
    // The filter state carries over from the first pass to the second, which overwrites y. The
    // first pass thus only settles the state, and x has to stay unchanged until the swap because
    // both passes read it.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < x.size(); ++i) {
            const double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = v;
            y[i] = v;
        }
    x.swap(y);
}

// A first difference around the cycle: the surface hiss of a worn groove.
std::vector<double> cyclicHiss(size_t n, Random& random, double level) {
    std::vector<double> w(n), h(n);
    for (double& v : w) v = random.bipolar();
    // Sample 0 takes its difference from the last sample, which closes the cycle. Two draws differ
    // by at most 2, so the factor 0.5 keeps the hiss within level.
    for (size_t i = 0; i < n; ++i) h[i] = level * 0.5 * (w[i] - w[(i + n - 1) % n]);
    return h;
}

// Mixes a shape into the cycle, wrapping at its end: in a cycle of 100 samples, a shape placed at
// 98 goes to 98, 99, 0, 1 and so on. x must not be empty.
void addAt(std::vector<double>& x, size_t at, const std::vector<double>& shape, double gain) {
    for (size_t t = 0; t < shape.size(); ++t) x[(at + t) % x.size()] += gain * shape[t];
}

// Whole cycles per loop, so that every partial closes on itself.
double cyclesPerLoop(double hz, size_t loop) { return std::max(1.0, std::round(hz * double(loop) / kRate)); }

// Sums twelve multiples of the mains frequency and adds a little hiss per channel. The order of
// the random draws is part of the sound: moving or adding one changes everything drawn after it.
Stereo hum(size_t loop, double mains, uint32_t seed) {
    static const double kPartials[] = {1.0, 0.55, 0.7, 0.3, 0.35, 0.15, 0.2, 0.08, 0.1, 0.05, 0.06, 0.03};
    Random random(seed);
    Stereo s(loop);
    for (size_t k = 0; k < std::size(kPartials); ++k) {
        // Each partial is rounded by itself. At 50 Hz and a loop of 1.008 seconds, the first has
        // 50.4 cycles and becomes 50, the second 100.8 and becomes 101, so partials may sit
        // slightly off exact multiples but still close.
        const double w = kTwoPi * cyclesPerLoop(mains * double(k + 1), loop) / double(loop);
        const double phase = kTwoPi * random.uniform();
        // The right channel's phase differs by up to 0.3 radians, a different amount for each
        // partial, which gives the hum some width.
        const double spread = 0.3 * random.bipolar();
        const double a = 0.12 * kPartials[k];
        for (size_t i = 0; i < loop; ++i) {
            s.l[i] += a * std::sin(w * double(i) + phase);
            s.r[i] += a * 0.92 * std::sin(w * double(i) + phase + spread);
        }
    }
    const std::vector<double> hl = cyclicHiss(loop, random, 0.002), hr = cyclicHiss(loop, random, 0.002);
    for (size_t i = 0; i < loop; ++i) {
        s.l[i] += hl[i];
        s.r[i] += hr[i];
    }
    return s;
}

Stereo rumble(size_t loop, double cutoff, uint32_t seed) {
    Random random(seed);
    Stereo s(loop);
    for (size_t i = 0; i < loop; ++i) {
        // Both channels share this draw and add a weaker one of their own, so the rumble is
        // mostly, but not wholly, the same on both sides.
        const double common = random.bipolar();
        s.l[i] = common + 0.4 * random.bipolar();
        s.r[i] = common + 0.4 * random.bipolar();
    }
    cyclicLowPass(s.l, cutoff);
    cyclicLowPass(s.r, cutoff);
    // A slow swell, whole cycles per loop.
    const double w = kTwoPi * cyclesPerLoop(0.7, loop) / double(loop);
    // Starts above zero so that the division below is defined even for silence.
    double peak = 1e-9;
    for (size_t i = 0; i < loop; ++i) {
        // Moves between 0.5 and 1.0. It is applied after the filter and before the peak is taken,
        // so the level set below holds for the finished signal.
        const double swell = 0.75 + 0.25 * std::sin(w * double(i));
        s.l[i] *= swell;
        s.r[i] *= swell;
        peak = std::max({peak, std::fabs(s.l[i]), std::fabs(s.r[i])});
    }
    for (size_t i = 0; i < loop; ++i) {
        // One peak serves both channels, which keeps their balance; the loudest sample of either
        // ends at 0.35.
        s.l[i] *= 0.35 / peak;
        s.r[i] *= 0.35 / peak;
    }
    return s;
}

// A click: a ringing burst that dies within a few dozen samples.
std::vector<double> clickShape(Random& random) {
    const double hz = 1500.0 + 6500.0 * random.uniform();
    // The decay time is 2 to 12 samples and the shape lasts about six of them, so clicks are 14 to
    // 73 samples long and have fallen to roughly 0.25 percent where they are cut off.
    const double tau = 2.0 + 10.0 * random.uniform();
    std::vector<double> shape(size_t(6.0 * tau) + 2);
    for (size_t t = 0; t < shape.size(); ++t)
        shape[t] = std::exp(-double(t) / tau) * std::cos(kTwoPi * hz * double(t) / kRate);
    return shape;
}

// Scatters clicks over a bed of hiss. Cubing the random gain makes most clicks faint: a draw of
// 0.5 gives an eighth of loudest, and only draws above about 0.8 pass half of it.
Stereo crackles(size_t loop, double perSecond, double loudest, uint32_t seed) {
    Random random(seed);
    Stereo s(loop);
    // The hiss is assigned, not added, so it has to come before the clicks or it would erase them.
    s.l = cyclicHiss(loop, random, 0.003);
    s.r = cyclicHiss(loop, random, 0.003);
    // Rounded down: 4 clicks per second over 2.6 seconds make 10.
    const size_t count = size_t(perSecond * double(loop) / kRate);
    for (size_t c = 0; c < count; ++c) {
        const size_t at = size_t(random.uniform() * double(loop)) % loop;
        // Mostly faint ticks, now and then a loud pop.
        const double gain = loudest * std::pow(random.uniform(), 3.0) * (random.next() & 1 ? 1.0 : -1.0);
        const double pan = random.uniform();
        const std::vector<double> shape = clickShape(random);
        // Pan 0 gives gains of 1.0 left and 0.4 right, pan 1 the reverse, so a click is heard on
        // both sides wherever it lies.
        addAt(s.l, at, shape, gain * (1.0 - 0.6 * pan));
        addAt(s.r, at, shape, gain * (0.4 + 0.6 * pan));
    }
    return s;
}

// The same groove damage met once per turn of a record at 33 1/3 rpm.
Stereo scratches(size_t loop, double level, double burstMs, uint32_t seed) {
    Random random(seed);
    Stereo s(loop);
    s.l = cyclicHiss(loop, random, 0.002);
    s.r = cyclicHiss(loop, random, 0.002);
    const size_t burst = size_t(burstMs * kRate / 1000.0);
    std::vector<double> shape(burst);
    for (size_t t = 0; t < burst; ++t) {
        // The noise fades in over 40 samples, so it starts without a step, and decays to e^-6 of
        // its level by the end of the burst.
        const double env = std::exp(-6.0 * double(t) / double(burst)) * std::min(1.0, double(t) / 40.0);
        // A 45 Hz sine under the noise, starting at zero and decaying over 0.4 of the burst's
        // length.
        const double thump = std::sin(kTwoPi * 45.0 * double(t) / kRate) * std::exp(-double(t) / (0.4 * burst));
        shape[t] = 0.6 * env * random.bipolar() + 0.5 * thump;
    }
    cyclicLowPass(shape, 6000.0);
    // One turn lasts 1.8 seconds, here in samples.
    const double turn = kRate * 60.0 / (100.0 / 3.0);
    // The loop must hold whole turns or the beat would stumble where it repeats. A loop of 5
    // seconds holds 2.78 turns, which becomes 3 turns spaced 1.67 seconds apart; a very short loop
    // still gets one.
    const double turns = std::max(1.0, std::round(double(loop) / turn));
    const double spacing = double(loop) / turns;
    // Lies within the first spacing, so the last burst also starts before the loop's end; its tail
    // may wrap to the start through addAt.
    const double first = random.uniform() * spacing;
    for (int k = 0; k < int(turns); ++k) {
        const size_t at = size_t(first + k * spacing) % loop;
        const double gain = level * (0.85 + 0.15 * random.uniform());
        addAt(s.l, at, shape, gain);
        // The right channel gets the burst three samples later and slightly quieter, so the two
        // sides are not identical.
        addAt(s.r, (at + 3) % loop, shape, 0.9 * gain);
    }
    return s;
}

// slot indexes both the sound table and main's list of finished files. What a and b mean depends
// on kind; hum and rumble do not read b.
struct Recipe {
    int slot;
    uint32_t seed;
    enum Kind { kHum, kRumble, kCrackles, kScratches } kind;
    double a, b;  // mains Hz; cutoff Hz; clicks per second, loudest; level, burst ms
};

// Each slot from 0 to 11 appears once, with its own seed, so sounds of the same kind do not share
// their noise. Changing a seed changes the bytes of that file and of any pack holding it.
constexpr Recipe kRecipes[] = {
    {0, 0x5eed0001u, Recipe::kHum, 50.0, 0.0},        {1, 0x5eed0002u, Recipe::kHum, 60.0, 0.0},
    {2, 0x5eed0003u, Recipe::kRumble, 25.0, 0.0},     {3, 0x5eed0004u, Recipe::kRumble, 70.0, 0.0},
    {4, 0x5eed0005u, Recipe::kCrackles, 9.0, 0.5},    {5, 0x5eed0006u, Recipe::kCrackles, 25.0, 0.35},
    {6, 0x5eed0007u, Recipe::kCrackles, 60.0, 0.25},  {7, 0x5eed0008u, Recipe::kCrackles, 4.0, 0.7},
    {8, 0x5eed0009u, Recipe::kScratches, 0.5, 30.0},  {9, 0x5eed000au, Recipe::kScratches, 0.35, 60.0},
    {10, 0x5eed000bu, Recipe::kScratches, 0.7, 20.0}, {11, 0x5eed000cu, Recipe::kScratches, 0.45, 45.0},
};

// The chunk layouts the files use, so that a reader meets each of them.
enum Layout { kShortFormat, kListBeforeData, kDataBeforeLoop, kLongFormatWithList };

// Lowest byte first, as RIFF files require, whatever the byte order of the machine.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}
// The size field gives the body's true length; the zero added after an odd body is not counted in
// it, but keeps the next chunk on an even offset.
void putChunk(std::vector<uint8_t>& b, const char* tag, const std::vector<uint8_t>& body) {
    putTag(b, tag);
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1u) b.push_back(0);
}

std::vector<uint8_t> wavFile(const Stereo& frames, const Groovewear::SoundEntry& entry, Layout layout) {
    std::vector<uint8_t> format;
    put16(format, 1);  // PCM
    put16(format, 2);
    put32(format, uint32_t(kRate));
    put32(format, uint32_t(kRate) * 4);
    put16(format, 4);
    put16(format, 16);
    if (layout == kShortFormat || layout == kLongFormatWithList) put16(format, 0);  // the 18-byte form

    std::vector<uint8_t> data;
    data.reserve(frames.size() * 4);
    // Writes left and right in turn. Rounding comes before the clamp, so a sample beyond full
    // scale is held at the limit instead of wrapping to the opposite sign in the cast to 16 bits.
    for (size_t i = 0; i < frames.size(); ++i)
        for (double v : {frames.l[i], frames.r[i]})
            put16(data, uint16_t(int16_t(std::clamp(std::lround(v * 32767.0), -32768L, 32767L))));

    std::vector<uint8_t> loop;
    for (uint32_t v : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u}) put32(loop, v);
    // The table's loopEnd is one past the loop, while the smpl chunk names the last frame played,
    // hence the minus 1. The chunk is 36 bytes of header and 24 for its single loop.
    for (uint32_t v : {0u, 0u, uint32_t(entry.loopBegin), uint32_t(entry.loopEnd - 1), 0u, 0u}) put32(loop, v);

    std::vector<uint8_t> list;
    putTag(list, "INFO");
    std::string note = "generated record noise";
    // Keeps the text plus its closing zero at an odd length. The present note has 22 characters,
    // giving 23 bytes and no added space; the LIST body is then 12 + 23 = 35 bytes, and putChunk
    // has to pad it.
    if ((note.size() + 1) % 2 == 0) note += ' ';
    putTag(list, "ICMT");
    put32(list, uint32_t(note.size() + 1));
    for (char c : note) list.push_back(uint8_t(c));
    list.push_back(0);  // the LIST body now has an odd size

    std::vector<uint8_t> chunks;
    putChunk(chunks, "fmt ", format);
    switch (layout) {
    case kShortFormat:
        putChunk(chunks, "smpl", loop);
        putChunk(chunks, "data", data);
        break;
    case kListBeforeData:
        putChunk(chunks, "LIST", list);
        putChunk(chunks, "data", data);
        putChunk(chunks, "smpl", loop);
        break;
    case kDataBeforeLoop:
        putChunk(chunks, "data", data);
        putChunk(chunks, "smpl", loop);
        break;
    case kLongFormatWithList:
        putChunk(chunks, "LIST", list);
        putChunk(chunks, "smpl", loop);
        putChunk(chunks, "data", data);
        break;
    }
    std::vector<uint8_t> file;
    putTag(file, "RIFF");
    // Counts the WAVE tag and all chunks with their padding, but not the RIFF tag or this field.
    put32(file, uint32_t(4 + chunks.size()));
    putTag(file, "WAVE");
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

// The file's frames: the loop's cycle, read from the loop's start on, so that
// the frames before the loop and after its end continue it without a seam.
Stereo render(const Recipe& recipe) {
    const Groovewear::SoundEntry& e = kSoundTable[recipe.slot];
    // The cycle is cut to the frames the file has. It must come out above zero, since everything
    // after divides by it or takes remainders.
    const size_t loop = size_t(std::min(e.loopEnd, e.frames) - e.loopBegin);
    Stereo cycle(0);
    switch (recipe.kind) {
    case Recipe::kHum: cycle = hum(loop, recipe.a, recipe.seed); break;
    case Recipe::kRumble: cycle = rumble(loop, recipe.a, recipe.seed); break;
    case Recipe::kCrackles: cycle = crackles(loop, recipe.a, recipe.b, recipe.seed); break;
    case Recipe::kScratches: cycle = scratches(loop, recipe.a, recipe.b, recipe.seed); break;
    }
    Stereo out(size_t(e.frames));
    for (size_t i = 0; i < out.size(); ++i) {
        // Maps the frame at loopBegin to cycle position 0. With loopBegin 100 and a loop of 1000,
        // frame 0 reads position 900 and frame 100 reads 0. Adding loop before subtracting keeps
        // the unsigned sum from going below zero.
        const size_t k = (i + loop - size_t(e.loopBegin) % loop) % loop;
        out.l[i] = cycle.l[k];
        out.r[i] = cycle.r[k];
    }
    return out;
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // too, because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code error;
    // With the error code given, a failure does not throw; a folder that could not be made shows
    // up when the first file cannot be opened.
    std::filesystem::create_directories(out / "Sounds", error);
    // The finished files stay in memory by slot, so the packs are built from the same bytes that
    // were written to disk.
    std::vector<std::vector<uint8_t>> files(Groovewear::kSoundSlotCount);
    for (const Recipe& recipe : kRecipes) {
        const Groovewear::SoundEntry& e = kSoundTable[recipe.slot];
        // The remainder chooses the chunk layout: slots 0, 4 and 8 take kShortFormat, slots 3, 7
        // and 11 kLongFormatWithList. A new Layout value would need the 4 changed with it.
        files[size_t(recipe.slot)] = wavFile(render(recipe), e, Layout(recipe.slot % 4));
        const std::filesystem::path path = out / e.name;
        if (!writeFile(path, files[size_t(recipe.slot)])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    const std::pair<const char*, std::vector<int>> packs[] = {
        {"sounds1.pack", std::vector<int>(std::begin(Groovewear::kPack1Slots), std::end(Groovewear::kPack1Slots))},
        {"sounds2.pack", std::vector<int>(std::begin(Groovewear::kPack2Slots), std::end(Groovewear::kPack2Slots))},
    };
    for (const auto& [name, slots] : packs) {
        CResourcePackBuilder builder;
        for (int slot : slots) {
            const std::vector<uint8_t>& bytes = files[size_t(slot)];
            // The entry just added is the last one, so isCompressed is asked about getCount() - 1,
            // and only after addBytes has succeeded.
            if (!builder.addBytes(kSoundTable[slot].name, bytes.data(), int32_t(bytes.size())) ||
                !builder.isCompressed(builder.getCount() - 1)) {
                std::fprintf(stderr, "%s: \"%s\" does not go into %s compressed\n", argv[0], kSoundTable[slot].name,
                             name);
                return 1;
            }
        }
        const std::filesystem::path path = out / name;
        if (!builder.write(path.c_str(), false)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
