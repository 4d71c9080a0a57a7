// One mono filter lane with a sweepable cutoff: a Butterworth low-pass of order
// k applied twice (12 k dB/oct, -6 dB at the cutoff), or its complement, the
// all-pass of the same poles minus that low-pass. Designed coefficient sets are
// cached per warped cutoff bucket; the cache empties when rate, slope or type
// change. The cache lives inside the object (about 1.3 MB): never on the stack.
#pragma once

#include "dsp/quill/BiquadArrays.h"

struct CutoffCacheEntry {
    double a1[12];
    double a2[12];
    double b0[12];
    double b1[12];
    double b2[12];
};

class CutoffTableFilter {
public:
    enum { kCacheSize = 2800, kMaxOrder = 12 };

    // maxOrder is held at 12, the stage room of a cache entry. Designed once at
    // 44100 Hz, as a filter given the cutoff hz (floored, held to 10 .. 22000)
    // and then setSectionCount(sections) and setType(type) would be (sections
    // outside 1 .. maxOrder keep the order of 2 or less).
    explicit CutoffTableFilter(int maxOrder, int sections = 0, int type = 0, double hz = 1000.0);
    ~CutoffTableFilter() = default;
    CutoffTableFilter(const CutoffTableFilter&) = delete;
    CutoffTableFilter& operator=(const CutoffTableFilter&) = delete;

    // Cache index of a cutoff in Hz, in single precision.
    static int cutoffBucket(double cutoffHz);
    // The cache entry a cutoff loads and designs: its bucket, held to the cache.
    static int cacheIndex(double cutoffHz);

    // Ignored unless fs > 0 and new; then empties the cache and redesigns.
    void setSampleRate(double fs);
    // floor(hz) clamped to 10 .. 22000, then loads or designs its bucket.
    void setCutoff(double hz);
    // Order dBPerOctave / 12 when within 1 .. maxOrder; always empties the cache.
    void setSlope(int dBPerOctave);
    // Order n when within 1 .. maxOrder; always empties the cache and redesigns.
    void setSectionCount(int n);
    // 1 = high-pass, anything else low-pass; empties the cache.
    void setType(int type);
    // Loads the current cutoff's set from the cache, designing it on a miss.
    void updateCoefficients();

    // in and out may be the same buffer.
    void process(const float* in, float* out, int frames);
    // A left and a right lane at once, side by side in the lanes of pairs: each
    // output is the one its lane's process gives, to the bit.
    static void processPair(CutoffTableFilter& left, CutoffTableFilter& right, const float* inL, const float* inR,
                            float* outL, float* outR, int frames);
    // Low-pass and complement at once; primary gets the lane's own type.
    void processSplit(const float* in, float* primary, float* complement, int frames);
    // The doubled low-pass on doubles with per-sample gliding coefficients.
    void processDouble(const double* in, double* out, int frames);
    // Filter state to zero; cache and coefficients stay.
    void reset();
    // Response of the doubled low-pass, written or accumulated.
    void getMagnitudeResponse(const double* hz, double* out, int count, bool inDecibels, bool accumulate) const;

    // Entries are only read where their flag is set, so an instance's memory
    // holds just the buckets it designed.
    CutoffCacheEntry cache[kCacheSize];
    bool cacheValid[kCacheSize];
    quill::BiquadArrays lowpass1;
    quill::BiquadArrays lowpass2;
    quill::BiquadArrays allpass;
    double sampleRate;
    double cutoff;
    int order;
    int maxOrder;
    int type;
    int directHighpass;

private:
    void invalidateCache();
    double doubledLowpass(double x);
    double complementAllpass(float x);
};
