// The Chopstep insert effect: the eleven parameters, the Offset range tied to
// Length, the step pattern in the chunk and the default pattern file.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/chopstep/ChopstepParameters.h"
#include "effects/chopstep/libFXChopstep.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Chopstep {

class CFXChopstepEditor;

// The "QZ_SETTINGS" entry: header, then both lanes of 24-byte step records.
struct PatternLayout {
    static constexpr int32_t kHeaderBytes = 84;
    static constexpr int32_t kRecordBytes = 24;
    static constexpr int32_t kEntryBytes = kHeaderBytes + 2 * kMaxSteps * kRecordBytes;  // 6228
    static constexpr int32_t kNameBytes = 16;
};

class CFXChopstep : public CEffectFX<"Chopstep", CFXChopstep, CFXChopstepEditor,
                                     CTableInsertFX<kChopstepParameters, kParameterCount>> {
public:
    static constexpr const char* kVersion = "1.5.0";
    static constexpr const char* kPresetExtension = ".qzPreset";
    // Longest default pattern file read.
    static constexpr int64_t kMaxPatternFileBytes = 16 << 20;

    CFXChopstep();
    ~CFXChopstep() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    void getChunk(const void** data, uint32_t* size) override;
    // A host state holds the parameter block: one without it changes nothing.
    bool setChunk(const void* data, int32_t size) override { return readChunk(data, size, true); }
    void reset() override;
    void setTempo(float bpm) override;
    void loadDefaultPreset() override;
    // 1 ms sub-blocks, at least one frame.
    int32_t getSubBlockSize() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // False (nothing changed) for bytes that hold no settings store, a damaged,
    // empty or foreign parameter block, or, where the block is required, none.
    bool readChunk(const void* data, int32_t size, bool blockRequired = false);
    // Offset held within -Length / 2 .. Length / 2; the host is told.
    void updateOffsetRange();
    // The engine that holds the pattern; null without a DSP object.
    CGateEngine* findGateEngine() { return m_dsp ? &m_dsp->getEngine() : nullptr; }
    libFXChopstep* getDsp() { return m_dsp.get(); }
    // The path of "Default Preset.qzPreset" in the content folder.
    std::string defaultPresetPath();
    // While set, the chunk leaves out the parameter block.
    void setPatternOnly(bool on) { m_patternOnly = on; }
    // The editor's display reads the pattern anew and redraws.
    void refreshEditor();
    // Set while a chunk or the default pattern replaces the pattern.
    bool isLoadingPattern() const { return m_loadingPattern.load(std::memory_order_relaxed); }

private:
    void bindParameters();
    void setIfFinite(int32_t index, float value);
    // The settings and steps of a "QZ_SETTINGS" entry; false when it is missing or short.
    bool readSettings(const CSettingStore& store);
    // Lanes of a "QZ_SETTINGS" entry into the engine; false when it is missing or short.
    bool readLanes(const CSettingStore& store);
    // Only the default pattern's steps: from the default file when it reads, else built in.
    void loadDefaultSteps();
    void builtInSteps();
    // The default file's bytes; false when absent, under 10 bytes or not a settings blob.
    bool readDefaultFile(std::vector<uint8_t>& bytes);

    std::unique_ptr<libFXChopstep> m_dsp;
    CSettingStore m_store;
    Halyard::ParameterProperty* m_offsetParameter = nullptr;
    Halyard::ParameterProperty* m_lengthParameter = nullptr;
    bool m_patternOnly = false;
    bool m_loadingDefault = false;
    std::atomic<bool> m_loadingPattern{false};
};

}  // namespace Chopstep
