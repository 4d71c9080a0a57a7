// The node EQ of one Prismatic curve: up to 100 peak and shelf nodes whose
// combined magnitude response, designed at 96 kHz, becomes a gain per FFT bin.
#pragma once
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"

namespace Prismatic {

enum EQNodeType : int32_t { kNodePeak = 0, kNodeLowShelf = 1, kNodeHighShelf = 2, kNodeTypeCount = 3 };

// "Peak", "Low Shelf", "High Shelf"; "" for other types.
const char* eqNodeTypeName(int type);

struct EQNode {
    int32_t id;       // the node's index in its list
    int32_t type;     // EQNodeType
    float frequency;  // Hz
    float gain;       // dB
    float width;      // peak bandwidth 4w + 0.1 octaves, shelf Q 4w + 0.1
};
static_assert(sizeof(EQNode) == 20, "EQNode is a 20-byte record");

class CNodeEQCurve {
public:
    static constexpr int kMaxNodes = 100;
    static constexpr uint32_t kTag = 0x53504543;  // 'SPEC'
    static constexpr int kHeaderSize = 8;
    static constexpr double kDesignRate = 96000.0;
    static constexpr int kSamplesPerBin = 20;

    CNodeEQCurve();
    ~CNodeEQCurve();
    CNodeEQCurve(const CNodeEQCurve&) = delete;
    CNodeEQCurve& operator=(const CNodeEQCurve&) = delete;

    // Peaks of 0 dB, width 0.25, at 100, 500, 2000 and 8000 Hz.
    void setDefaultNodes();
    // The new node's index; -1 on a full list.
    int addNode(int type, float frequency, float gain, float width);
    // Out-of-range indices only renumber.
    void removeNode(int index);
    // count magnitudes for bins of binWidth Hz; 1 everywhere without nodes.
    void computeMagnitudes(float* values, int count, float binWidth);
    // Keeps a curve of size entries and fills size / 2 of them with magnitudes.
    // A negative size throws std::bad_alloc before anything changes.
    void renderCurve(float binWidth, int size);
    // output[2k] = output[2k + 1] = curve[k] for k below count / 2 (and the curve's half size).
    void copyCurveAsComplexGains(float* output, int count) const;
    // The 'SPEC' block of the nodes, owned by the list until the next save or load.
    const uint8_t* saveNodes(int32_t* size);
    // false, changing nothing, for another tag, a count outside 0..100, fewer
    // bytes than the count needs, a type outside 0..2 or a value not finite.
    bool loadNodes(const void* block, int64_t size);

    // Keeps a copy of a curve of size entries rendered elsewhere (null: all zero).
    void adoptCurve(const float* values, int size);

    int getCount() const { return count; }
    const float* getCurve() const { return curve.get(); }
    int getCurveSize() const { return curveSize; }

    CCriticalSection lock;
    EQNode nodes[kMaxNodes] = {};
    int32_t count = 0;
    std::unique_ptr<uint8_t[]> saveBuffer;
    std::unique_ptr<float[]> curve;
    int32_t curveSize = 0;
};

// The curve of the default nodes for one bin width and size, rendered once and
// shared read-only while anything holds it.
struct DefaultNodeCurve {
    float binWidth = 0.0f;
    int size = 0;
    std::unique_ptr<float[]> values;
};
std::shared_ptr<const DefaultNodeCurve> sharedDefaultNodeCurve(float binWidth, int size);

// |H| of one node at hz.
double nodeMagnitude(const EQNode& node, double hz);

}  // namespace Prismatic
