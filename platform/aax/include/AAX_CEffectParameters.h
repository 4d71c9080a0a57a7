// The effect-parameters base: parameter manager, packet dispatcher, the
// default parameter chunk and the controller and transport accessors.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AAX.h"

template <class T>
class AAX_ITaperDelegate {
public:
    virtual ~AAX_ITaperDelegate() = default;
    virtual AAX_ITaperDelegate* Clone() const = 0;
    virtual double Normalize(T value) const = 0;
    virtual T Denormalize(double normalized) const = 0;
};

template <class T>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    AAX_CLinearTaperDelegate(T minimum, T maximum) : mMin(minimum), mMax(maximum) {}
    AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
    double Normalize(T value) const override {
        if (mMax == mMin) return 0.0;
        const double x = (double(value) - double(mMin)) / (double(mMax) - double(mMin));
        return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    }
    T Denormalize(double x) const override {
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
        return T(double(mMin) + x * (double(mMax) - double(mMin)));
    }

private:
    T mMin;
    T mMax;
};

template <class T>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
    double Normalize(T value) const override { return value ? 1.0 : 0.0; }
    T Denormalize(double x) const override { return T(x >= 0.5); }
};

template <class T>
class AAX_IDisplayDelegate {
public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual AAX_IDisplayDelegate* Clone() const = 0;
    virtual bool ValueToString(T value, AAX_CString* text) const = 0;
};

template <class T, int32_t Decimals>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
    bool ValueToString(T value, AAX_CString* text) const override {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", int(Decimals), double(value));
        *text = buffer;
        return true;
    }
};

template <class T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
    AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : mFalse(falseText), mTrue(trueText) {}
    AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
    bool ValueToString(T value, AAX_CString* text) const override {
        *text = value ? mTrue : mFalse;
        return true;
    }

private:
    std::string mFalse;
    std::string mTrue;
};

class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;
    virtual const char* Identifier() const = 0;
    virtual const char* Name() const = 0;
    virtual double GetNormalizedValue() const = 0;
    virtual void SetNormalizedValue(double value) = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    virtual bool GetValueString(AAX_CString* text) const = 0;
    virtual bool Automatable() const = 0;
    virtual uint32_t GetNumberOfSteps() const = 0;
    virtual void SetNumberOfSteps(uint32_t steps) = 0;
    virtual AAX_EParameterType GetType() const = 0;
    virtual void SetType(AAX_EParameterType type) = 0;
    // The packet value: 4 bytes, a float for continuous, an int32 0/1 for bool parameters.
    virtual void GetPacket(void* four) const = 0;
};

constexpr int32_t kAAX_MaxParameterIDLength = 31;

template <class T>
class AAX_CParameter : public AAX_IParameter {
public:
    AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                   const AAX_IDisplayDelegate<T>& display, bool automatable)
        : mId(std::string(identifier).substr(0, kAAX_MaxParameterIDLength)),
          mName(name),
          mTaper(taper.Clone()),
          mDisplay(display.Clone()),
          mDefault(taper.Normalize(defaultValue)),
          mValue(mDefault),
          mAutomatable(automatable) {}
    const char* Identifier() const override { return mId.c_str(); }
    const char* Name() const override { return mName.c_str(); }
    double GetNormalizedValue() const override { return mValue.load(std::memory_order_relaxed); }
    void SetNormalizedValue(double value) override {
        mValue.store(mTaper->Normalize(mTaper->Denormalize(value)), std::memory_order_relaxed);
    }
    double GetNormalizedDefaultValue() const override { return mDefault; }
    bool GetValueString(AAX_CString* text) const override {
        return mDisplay->ValueToString(mTaper->Denormalize(GetNormalizedValue()), text);
    }
    bool Automatable() const override { return mAutomatable; }
    uint32_t GetNumberOfSteps() const override { return mSteps; }
    void SetNumberOfSteps(uint32_t steps) override { mSteps = steps; }
    AAX_EParameterType GetType() const override { return mType; }
    void SetType(AAX_EParameterType type) override { mType = type; }
    void GetPacket(void* four) const override;
    T GetValue() const { return mTaper->Denormalize(GetNormalizedValue()); }

private:
    std::string mId;
    std::string mName;
    std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
    double mDefault;
    // Set by the host's threads and by the plug-in's reports alike.
    std::atomic<double> mValue;
    bool mAutomatable;
    uint32_t mSteps = 128;
    AAX_EParameterType mType = AAX_eParameterType_Continuous;
};

template <>
inline void AAX_CParameter<float>::GetPacket(void* four) const {
    const float v = GetValue();
    std::memcpy(four, &v, 4);
}
template <>
inline void AAX_CParameter<bool>::GetPacket(void* four) const {
    const int32_t v = GetValue() ? 1 : 0;
    std::memcpy(four, &v, 4);
}

class AAX_CParameterManager {
public:
    // Takes ownership; a parameter whose identifier is already there is dropped.
    AAX_Result AddParameter(AAX_IParameter* parameter);
    AAX_IParameter* GetParameterByID(AAX_CParamID id) const;
    AAX_IParameter* GetParameter(int32_t index) const;
    int32_t NumParameters() const { return int32_t(mParameters.size()); }

private:
    std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
};

// Which parameters post their value to which algorithm field.
class AAX_CPacketDispatcher {
public:
    AAX_Result RegisterPacket(AAX_CParamID id, AAX_CFieldIndex field);
    // The field the parameter posts to, or -1.
    AAX_CFieldIndex FieldOf(AAX_CParamID id) const;

private:
    std::vector<std::pair<std::string, AAX_CFieldIndex>> mPackets;
};

class AAX_CEffectParameters {
public:
    AAX_CEffectParameters();
    virtual ~AAX_CEffectParameters();
    AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
    AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

    // The host's initialisation: keeps the controller, then EffectInit.
    virtual AAX_Result Initialize(AAX_IController* controller);
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
    // Zero-fills the private data block of a field.
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const;
    // "MasterBypassID" when that parameter exists, else an empty text.
    virtual AAX_Result GetMasterBypassParameter(AAX_CString* id) const;
    // Sets the parameter and posts its packet when it has one.
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source);
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const;
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const;
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const;
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk);
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const;
    virtual AAX_Result GetNumberOfChanges(int32_t* count) const;
    // The host's periodic call on its main thread, with or without a GUI.
    virtual AAX_Result TimerWakeup() { return AAX_SUCCESS; }

    // The host's chunk restore: a record of bytes bytes whose fSize must fit in
    // it; anything else is refused with AAX_ERROR_INCORRECT_CHUNK_SIZE before
    // SetChunk sees it.
    AAX_Result LoadChunk(AAX_CTypeID id, const void* record, uint32_t bytes);

    // The plug-in's requests to the host.
    AAX_Result TouchParameter(AAX_CParamID id);
    AAX_Result ReleaseParameter(AAX_CParamID id);
    // Sets the parameter at once and tells the host, which may echo an update.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value);
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const;
    void FilterParameterIDOnSave(AAX_CParamID id) { mFilteredParameterIDs.insert(id); }

    AAX_IController* Controller() const { return mController; }
    AAX_ITransport* Transport() const { return mController ? mController->GetTransport() : nullptr; }
    const AAX_CParameterManager& Parameters() const { return mParameterManager; }

protected:
    AAX_CParameterManager mParameterManager;
    AAX_CPacketDispatcher mPacketDispatcher;
    std::set<std::string> mFilteredParameterIDs;

private:
    // The default chunk's data: per saved parameter its identifier's length
    // (one byte), the identifier and the normalised value as a little-endian double.
    std::string defaultChunkData() const;

    AAX_IController* mController = nullptr;
};
