/*
 * Tells the AAX host what the module contains. GetEffectDescriptions walks the plug-in list and
 * builds one effect descriptor for each entry, with its names, category, components and create
 * procedures, then adds it to the collection. For every mono or stereo arrangement offered it
 * calls describeAlgorithmComponent, which declares the context fields and ties the arrangement to
 * its render procedure. The field indices must agree with AAXAlgorithmContext, because the render
 * procedures receive their data through that layout.
 */
#include <cstdio>
#include <string>

#include "AAX_Exports.h"
#include "CORE/CoreStdString.h"
#include "CORE/CoreString.h"
#include "halyard/aax/AAXAlgorithm.h"
#include "halyard/aax/Halyard_AAX_Editor_Wrapper.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"

namespace {

constexpr int32_t kShortNameLimits[] = {24, 16, 12, 8, 4};

bool hasMidiInput(const PluginDescription& d) {
    return d.kind == kPluginKindMidiEffect || d.kind == kPluginKindInstrument;
}

}  // namespace

void describeAlgorithmComponent(AAX_IComponentDescriptor* c, const PluginDescription& d, uint32_t in, uint32_t out) {
    c->AddAudioIn(kAAXFieldAudioIn);
    c->AddAudioOut(kAAXFieldAudioOut);
    if (d.sidechainInput)
        c->AddSideChainIn(kAAXFieldSidechain);
    else
        c->AddPrivateData(kAAXFieldSidechain, 4, 0);
    if (hasMidiInput(d)) {
        const std::string name = std::string(d.name ? d.name : "") + "Midi In";
        c->AddMIDINode(kAAXFieldMidiIn, AAX_eMIDINodeType_LocalInput, name.c_str(), 0xFFFF);
    } else {
        c->AddPrivateData(kAAXFieldMidiIn, 4, 0);
    }
    c->AddMIDINode(kAAXFieldTransport, AAX_eMIDINodeType_Transport, "Transport", 0xFFFF);
    c->AddAudioBufferLength(kAAXFieldFrames);
    c->AddSampleRate(kAAXFieldSampleRate);
    c->AddDataInPort(kAAXFieldBypass, 4, AAX_eDataInPortType_Unbuffered);
    // The 8 bytes hold one Halyard_AAX_Wrapper pointer, which is how a render procedure reaches
    // its instance.
    c->AddPrivateData(kAAXFieldWrapper, 8, 0);

    AAX_IPropertyMap* properties = c->NewPropertyMap();
    if (!properties) return;
    properties->AddProperty(AAX_eProperty_ManufacturerID, int32_t(kAAXManufacturerID));
    properties->AddProperty(AAX_eProperty_ProductID, d.uniqueId);
    properties->AddProperty(AAX_eProperty_CanBypass, 1);
    if (d.sidechainInput) properties->AddProperty(AAX_eProperty_SupportsSideChainInput, 1);
    properties->AddProperty(AAX_eProperty_InputStemFormat, int32_t(in));
    properties->AddProperty(AAX_eProperty_OutputStemFormat, int32_t(out));
    AAX_CProcessProc proc = nullptr;
    // Each arrangement needs its own native id: a uniqueId of 1000 gives 1000 for mono, 1001 for
    // mono to stereo and 1002 for stereo. Unique ids less than 3 apart can therefore collide. The
    // product id stays the plain uniqueId in all of them.
    int32_t plugInId = d.uniqueId;
    if (in == AAX_eStemFormat_Stereo && out == AAX_eStemFormat_Stereo) {
        proc = processStereo;
        plugInId += 2;
    } else if (in == AAX_eStemFormat_Mono && out == AAX_eStemFormat_Stereo) {
        proc = processMonoToStereo;
        plugInId += 1;
    } else if (in == AAX_eStemFormat_Mono && out == AAX_eStemFormat_Mono) {
        proc = processMono;
    }
    // Any other pair of stems ends here with its fields declared but no render procedure.
    if (!proc) return;
    properties->AddProperty(AAX_eProperty_PlugInID_Native, plugInId);
    c->AddProcessProc_Native(proc, properties);
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
    std::string packageName = "Halyard_AAX";
    AAX_Result result = AAX_SUCCESS;
    PluginDescriptionList list;
    fillPluginDescription(list);
    for (int32_t i = 0; i < list.count(); ++i) {
        const PluginDescription& d = *list.get(i);
        const std::string name = d.name ? d.name : "";
        if (i == 0) packageName = name;
        // Vendor "My Vendor" and name "Tape Echo" give "com.my_vendor.tape_echo", so renaming
        // either one changes the effect's id.
        std::string effectId = std::string("com.") + (d.vendor ? d.vendor : "") + "." + name;
        toLowerCase(effectId);
        replaceAll(effectId, " ", "_");

        AAX_IEffectDescriptor* effect = collection->NewDescriptor();
        if (!effect) {
            result = AAX_ERROR_NULL_OBJECT;
            break;
        }
        AAX_IComponentDescriptor* component = effect->NewComponentDescriptor();
        if (!component) {
            result = AAX_ERROR_NULL_OBJECT;
            continue;
        }
        std::string s = name + " (AAX)";
        effect->AddName(s.c_str());
        // The same string is cut further on each pass, so the limits have to run from longest to
        // shortest.
        for (int32_t limit : kShortNameLimits) {
            shortenString(s, limit);
            effect->AddName(s.c_str());
        }
        effect->AddCategory(d.kind == kPluginKindInstrument ? AAX_ePlugInCategory_SWGenerators
                                                            : AAX_ePlugInCategory_None);
        // Numbering starts at 2: with outputPairs at 3 this adds "Out2" and "Out3", and with 1 or
        // less nothing.
        for (int32_t k = 2; k <= d.outputPairs; ++k) {
            char stemName[300];
            std::snprintf(stemName, sizeof stemName, "%s Out%i", name.c_str(), k);
            component->AddAuxOutputStem(0, AAX_eStemFormat_Stereo, stemName);
        }
        // Instruments are offered with stereo output only, so they skip the mono component.
        if (d.kind != kPluginKindInstrument) {
            describeAlgorithmComponent(component, d, AAX_eStemFormat_Mono, AAX_eStemFormat_Mono);
            effect->AddComponent(component);
            // One descriptor object serves the components in turn; without Clear the next call
            // would declare its fields on top of these.
            component->Clear();
        }
        describeAlgorithmComponent(component, d, AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo);
        effect->AddComponent(component);
        component->Clear();
        describeAlgorithmComponent(component, d, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo);
        effect->AddComponent(component);

        // The parameters procedure is chosen by list index, which ties the created object to this
        // plug-in, while the GUI procedure is common to all.
        effect->AddProcPtr(effectParametersCreateProc(i), kAAX_ProcPtrID_Create_EffectParameters);
        effect->AddProcPtr(createEffectGUI, kAAX_ProcPtrID_Create_EffectGUI);
        result = collection->AddEffect(effectId.c_str(), effect);
    }
    collection->SetManufacturerName("Brannoch Audio");
    collection->AddPackageName(packageName.c_str());
    collection->SetPackageVersion(1);
    return result;
}
