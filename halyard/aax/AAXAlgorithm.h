// The AAX description function, the algorithm context every component
// declares and the render procedures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "AAX.h"
#include "halyard/PluginDescription.h"

class Halyard_AAX_Wrapper;

// Algorithm fields, the same in every component.
enum AAXAlgorithmField : AAX_CFieldIndex {
    kAAXFieldBypass = 0,
    kAAXFieldAudioIn = 1,
    kAAXFieldAudioOut = 2,
    kAAXFieldSidechain = 3,
    kAAXFieldFrames = 4,
    kAAXFieldSampleRate = 5,
    kAAXFieldMidiIn = 6,
    kAAXFieldTransport = 7,
    kAAXFieldWrapper = 8,
    kAAXFieldCount = 9,
};

// The context of one instance as the render procedures receive it: one
// pointer per field, in field order.
struct AAXAlgorithmContext {
    int32_t* bypassPacket;
    float** inputs;
    float** outputs;
    int32_t* sidechainIndex;  // 0: no side-chain connected
    int32_t* frames;
    float* sampleRate;
    AAX_IMIDINode* midiIn;
    AAX_IMIDINode* transport;
    Halyard_AAX_Wrapper** wrapper;  // the 8-byte private block ResetFieldData fills
};
static_assert(sizeof(AAXAlgorithmContext) == kAAXFieldCount * sizeof(void*), "one pointer per field");

// Render calls longer than this run in slices of it.
constexpr int32_t kAAXBlockSize = 1024;
// MIDI events one render takes; later ones in the same render are dropped.
constexpr size_t kAAXMidiEvents = 256;

constexpr AAX_CTypeID kAAXManufacturerID = AAX_FourCC("sNrk");
constexpr AAX_CTypeID kAAXFrameworkChunkID = AAX_FourCC("sNRK");

void describeAlgorithmComponent(AAX_IComponentDescriptor* component, const PluginDescription& description,
                                uint32_t inputStem, uint32_t outputStem);

void processStereo(void* const inInstancesBegin[], const void* inInstancesEnd);
void processMonoToStereo(void* const inInstancesBegin[], const void* inInstancesEnd);
void processMono(void* const inInstancesBegin[], const void* inInstancesEnd);
