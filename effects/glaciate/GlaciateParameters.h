// The effect's 72 parameter rows, the two note-value lists they depend on and
// the value formatters some rows display with.
#pragma once
#include <vector>

#include "dsp/NoteValues.h"
#include "effects/glaciate/engine/GlaciateParameterIndex.h"
#include "halyard/ParameterDescriptor.h"
#include "halyard/ParameterProperty.h"

namespace Glaciate {

// 33 envelope lengths (straight, triplet, dotted) and 16 step resolutions.
extern const NoteValueList& kEnvelopeLengthValues;
extern const NoteValueList& kSequencerResolutionValues;

extern const std::vector<Halyard::ParameterDescriptor> kGlaciateParameters;

bool isEnvelopeModeRow(int index);
bool isEnvelopeLengthRow(int index);

// Plain formatters.
void formatNoteLength(float value, char* text, bool withUnit);
void formatEnvelopeMode(float value, char* text, bool withUnit);
void formatSequencerResolution(float value, char* text, bool withUnit);
// userData is the effect (a CFXGlaciate) or null.
void formatSequencerLength(Halyard::ParameterProperty* parameter, float value, char* text, bool withUnit,
                           void* userData);
void formatSequencerOffset(Halyard::ParameterProperty* parameter, float value, char* text, bool withUnit,
                           void* userData);

}  // namespace Glaciate
