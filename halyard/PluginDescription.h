// The record a module gives its hosts, the list the bindings read it from,
// the plug-in factory and the module handle recorded at load.
#pragma once
#include <cstdint>

#include <windows.h>

#include "halyard/HalyardOS.h"

enum PluginKind : int32_t {
    kPluginKindEffect = 1000,
    kPluginKindMidiEffect = 1001,
    kPluginKindInstrument = 1002,
};

struct PluginDescription {
    int32_t uniqueId = 0;
    const char* name = nullptr;
    const char* suite = nullptr;
    const char* vendor = nullptr;
    int32_t inputPairs = 1;
    int32_t outputPairs = 1;
    int32_t programCount = 1;
    const char* versionText = nullptr;
    int32_t kind = kPluginKindEffect;
    bool sidechainInput = false;
    int32_t versionCode = 0;
    int32_t midiChannels = 0;
};

// An owning list of description records, each a separate heap copy.
class PluginDescriptionList {
public:
    static constexpr int32_t kGrowth = 5;

    PluginDescriptionList();
    PluginDescriptionList(const PluginDescriptionList& other);
    ~PluginDescriptionList() { clear(); }
    PluginDescriptionList& operator=(const PluginDescriptionList& other);

    // Copies the record; false when memory runs out (nothing added).
    bool add(const PluginDescription& record);
    // No range check.
    PluginDescription* get(int32_t index) const { return m_records[index]; }
    void clear();
    void assign(const PluginDescriptionList& other);
    // assign, answering the last copied record (null for an empty list).
    PluginDescription* assignLast(const PluginDescriptionList& other);

    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

private:
    PluginDescription** m_records = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// Empties the list (capacity 5) and adds the module's one description.
void fillPluginDescription(PluginDescriptionList& list);

// A new plug-in object on the callback, owned by the caller; null when it
// cannot be allocated. The unique ID is not used: a module holds one effect.
Halyard::HalyardOS* createPlugin(Halyard::HalyardCallback* callback, int32_t uniqueId);

// The module that holds the framework, recorded when it was loaded.
HMODULE getModuleHandleOfPlugin();

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#endif
// Records the module handle on process attach; answers true for every reason.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
