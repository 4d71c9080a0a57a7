/*
 * Describes the module's one plug-in to a host, creates it and remembers the module's handle. A
 * load-time function records the handle before other code asks for it. fillPluginDescription puts
 * a single record into a list that keeps heap copies in a growing pointer table, and createPlugin
 * builds the effect object on the host's callback.
 */
#include "halyard/PluginDescription.h"

#include <atomic>
#include <new>

#include "halyard/CKeystone_HalyardPlugin.h"

namespace {

std::atomic<HMODULE> g_moduleHandle{nullptr};

// The loader's process attach: the handle of the object this code is in.
__attribute__((constructor)) void attachModule() {
    HMODULE module = nullptr;
    // With the address flag the name argument is an address inside the module. The unchanged
    // reference count means that no matching FreeLibrary call is due. If the lookup fails, module
    // stays null.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&attachModule), &module);
    DllMain(module, DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_moduleHandle.store(instance, std::memory_order_relaxed);
    return TRUE;
}

HMODULE getModuleHandleOfPlugin() { return g_moduleHandle.load(std::memory_order_relaxed); }

PluginDescriptionList::PluginDescriptionList() {
    m_records = new (std::nothrow) PluginDescription*[kGrowth]();
    m_capacity = m_records ? kGrowth : 0;
}

// Delegating first gives the list a valid table, which assign then clears and refills.
PluginDescriptionList::PluginDescriptionList(const PluginDescriptionList& other) : PluginDescriptionList() {
    assign(other);
}

PluginDescriptionList& PluginDescriptionList::operator=(const PluginDescriptionList& other) {
    if (this != &other) assign(other);
    return *this;
}

bool PluginDescriptionList::add(const PluginDescription& record) {
    // The table grows by kGrowth, from 5 to 10 entries for the sixth record. Only the pointers
    // move, so records already obtained through get stay valid.
    if (m_count == m_capacity) {
        auto** table = new (std::nothrow) PluginDescription*[m_capacity + kGrowth]();
        if (!table) return false;
        for (int32_t i = 0; i < m_count; ++i) table[i] = m_records[i];
        delete[] m_records;
        m_records = table;
        m_capacity += kGrowth;
    }
    // Copies the structure but not its strings: name, vendor and the other texts must outlive the
    // list.
    auto* copy = new (std::nothrow) PluginDescription(record);
    if (!copy) return false;
    m_records[m_count++] = copy;
    return true;
}

// Leaves capacity 0 without a table. The next add sees count equal to capacity and allocates a new
// one.
void PluginDescriptionList::clear() {
    for (int32_t i = 0; i < m_count; ++i) delete m_records[i];
    delete[] m_records;
    m_records = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void PluginDescriptionList::assign(const PluginDescriptionList& other) { assignLast(other); }

PluginDescription* PluginDescriptionList::assignLast(const PluginDescriptionList& other) {
    // Must come before clear, which would delete the very records to be copied.
    if (this == &other) return m_count > 0 ? m_records[m_count - 1] : nullptr;
    clear();
    PluginDescription* last = nullptr;
    // A record that cannot be allocated is left out and the loop goes on, so last is the last one
    // actually added.
    for (int32_t i = 0; i < other.m_count; ++i)
        if (add(*other.m_records[i])) last = m_records[m_count - 1];
    return last;
}

void fillPluginDescription(PluginDescriptionList& list) {
    list.clear();
    PluginDescription d;
    d.uniqueId = getPluginUniqueID();
    d.name = getPluginName();
    d.suite = "Tarnwick Studio Line";
    d.vendor = "Tarnwick";
    d.inputPairs = 1;
    d.outputPairs = 1;
    d.programCount = 1;
    d.versionText = "1.0.9";
    d.kind = kPluginKindEffect;
    d.sidechainInput = hasSidechainInput();
    d.versionCode = 0x00010009;
    d.midiChannels = 0;
    list.add(d);
}

Halyard::HalyardOS* createPlugin(Halyard::HalyardCallback* callback, int32_t) {
    return new (std::nothrow) CKeystone_HalyardPlugin(callback);
}
