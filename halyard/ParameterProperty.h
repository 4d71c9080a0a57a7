// One automatable value: texts, display type, range, default, skewed mapping
// between the plain and the normalised 0..1 value, and a list of listeners.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "CORE/CoreString.h"
#include "CORE/CoreThreads.h"
#include "halyard/IPluginParameter.h"
#include "halyard/ParameterDescriptor.h"

namespace Halyard {

class ParameterProperty;

// Formatting flags of formatValue.
enum : int32_t {
    kFormatUnit = 1,        // append the unit right after the value
    kFormatName = 2,        // start with the display name and ": "
    kFormatNoDecimals = 4,  // whole-number variant of the formats that have one
};

// Size of the text buffers of the display functions, terminator included. A
// formatter hook may write at most kDisplayTextSize - 1 characters.
constexpr int32_t kDisplayTextSize = 256;

// Formatter hooks: each writes the complete value text at text, unit included
// when withUnit is set.
using PlainFormatter = void (*)(float value, char* text, bool withUnit);
using ContextFormatter = void (*)(ParameterProperty* parameter, float value, char* text, bool withUnit, void* userData);
class IParameterFormatter {
public:
    virtual ~IParameterFormatter() = default;
    virtual void formatValue(float value, char* text, bool withUnit) = 0;
};

class ParameterProperty : public IPluginParameter {
public:
    ParameterProperty();
    ParameterProperty(const ParameterProperty&) = delete;
    // Copies code, texts, range, display type, skew, host flag and default, then
    // sets the value with setValue. Listeners, hooks, user data, host index and
    // notify flag stay.
    ParameterProperty& operator=(const ParameterProperty& other);

    Core::IString* getIdString() override { return &m_id; }
    Core::IString* getNameString() override { return &m_name; }
    Core::IString* getUnitString() override { return &m_unit; }
    double getNormalized() override;
    void setNormalized(double x) override;
    void getDisplayText(double value, Core::IString* out) override;
    void debugBreak() override;
    double plainToNormalized(double plain) override;
    double normalizedToPlain(double x) override;
    int32_t reservedSlot() override { return 0; }
    double getDefaultNormalized() override;
    ~ParameterProperty() override;

    virtual void setName(const char* name);
    virtual const char* getName();
    virtual void copyName(char* buffer);
    virtual void setShortName(const char* name);
    virtual const char* getShortName();
    virtual void copyShortName(char* buffer);
    virtual void setId(const char* id);
    virtual const char* getId();
    virtual const char* getUnit();
    virtual void copyUnit(char* buffer);
    virtual void setDisplayType(int32_t type);
    virtual int32_t getDisplayType();
    virtual float getMin();
    virtual float getMax();
    virtual void setMin(float minimum);
    virtual void setMax(float maximum);
    // Appends l unless registered (or memory is short); with notifyNow calls it
    // at once either way.
    virtual void addListener(ParameterChangeListener* l, bool notifyNow);
    // Once it returns no notification on any thread reaches l any more.
    virtual void removeListener(ParameterChangeListener* l);
    virtual void setNormalizedExcept(ParameterChangeListener* except, float x);
    virtual void setNormalized(float x);
    virtual void setFromText(const char* text);
    virtual void setValueExcept(ParameterChangeListener* except, float v);
    virtual void setValue(float v);
    virtual void resetToDefault();
    virtual void setDefault(float v);
    virtual float getDefaultNormalizedValue();
    virtual float getNormalizedDefault();
    virtual float getDefault();
    virtual void setSkew(float k);
    virtual float getSkew();
    virtual int32_t getIntValue();
    virtual bool getBoolValue();
    virtual float getNormalizedValue();
    virtual float getValue();
    virtual void setHostFlag(bool visible);
    virtual bool getHostFlag();
    virtual void setFromDescriptor(const ParameterDescriptor* descriptor);
    virtual void* getUserData();
    // Display text of value with the kFormat flags, cut to bufferSize - 1
    // characters and a terminator.
    virtual void formatValue(float value, char* buffer, int32_t flags, int32_t bufferSize = kDisplayTextSize);

    // The plain value moved by a modulation amount in linear position.
    float getModulatedValue(float amount);

    // Size in bytes of the buffer userData points to for display type 11;
    // setFromText copies typed text only when it is at least 1.
    void setUserDataCapacity(int32_t bytes) { m_userDataCapacity = bytes; }
    int32_t getUserDataCapacity() const { return m_userDataCapacity; }

    // Calls every listener but except, most recently registered first, when
    // the notify flag is set. Any thread, also while another one adds or
    // removes listeners; it never waits and allocates nothing.
    void notifyListeners(ParameterChangeListener* except = nullptr);
    int32_t getListenerCount() const;
    const Core::CString& idText() const { return m_id; }

    int32_t parameterCode = 0;
    int32_t hostIndex = -1;
    PlainFormatter plainFormatter = nullptr;
    ContextFormatter contextFormatter = nullptr;
    IParameterFormatter* formatterObject = nullptr;

private:
    float clampToRange(float v) const;
    // After a range change: a value outside the new range is set to its end.
    void keepValueInRange();
    float toNormalized(float plain) const;

    Core::CStringBufferd<64> m_id;
    Core::CStringBufferd<128> m_name;
    Core::CStringBufferd<64> m_shortName;
    Core::CStringBufferd<64> m_unit;
    int32_t m_displayType = kDisplayFraction;
    // The range moves on other threads too (a range tied to another parameter).
    std::atomic<float> m_min{0.0f};
    std::atomic<float> m_max{1.0f};
    float m_default = 0.0f;
    // Written and read from several threads; a reader sees the old or the new value.
    std::atomic<float> m_value{0.0f};
    float m_skew = 0.0f;
    // The listeners as one published list; an edit publishes a new list and
    // frees the old one once no notification can still be reading it.
    struct ListenerList {
        int32_t count;
        ParameterChangeListener** items;  // in the same allocation, after the record
    };
    static ListenerList* makeListenerList(int32_t count);
    void publishListeners(ListenerList* list);
    // What notifyListeners does, inlined into the setters.
    void notifyInline(ParameterChangeListener* except);
    bool isListener(ParameterChangeListener* l) const;
    std::atomic<ListenerList*> m_listeners{nullptr};
    // The gates of the listeners, one per registration, kept here so that a
    // parameter outliving a listener's lifetime never reads the listener.
    std::vector<ParameterChangeGate*> m_listeningGates;
    std::mutex m_listenerEdit;
    CReaderGate m_listenerGate;
    bool m_hostFlag = true;

public:
    void* userData = nullptr;
    std::atomic<bool> notifyFlag{true};

private:
    int32_t m_userDataCapacity = 0;
};

}  // namespace Halyard
