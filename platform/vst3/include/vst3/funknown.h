// Base of the VST 3 binary interface: result codes, interface IDs, reference
// counting, the byte stream, the plug-in base and the class factory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Steinberg {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using tresult = int32;

// Result codes of the non-Windows interface.
enum : tresult {
    // The one negative code. The other failures are positive, so a test such as result >= 0 would
    // take kInvalidArgument for success; compare with kResultOk instead.
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    // Not zero, so used as a plain condition this counts as true while kResultTrue counts as
    // false. Compare results by name.
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// 16 bytes; on Linux the four 32-bit words are stored most significant byte first.
using TUID = char[16];

// Shifting takes the bytes from the value and not from memory, so the result does not depend on
// the processor's byte order. For 0xC3BF6EA2 as the first word the shifts 24, 16, 8 and 0 put C3,
// BF, 6E and A2 into out[0] to out[3].
constexpr void makeTuid(TUID out, uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    const uint32 words[4] = {l1, l2, l3, l4};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) out[w * 4 + b] = char((words[w] >> (24 - 8 * b)) & 0xFF);
}

// An interface ID as a value, comparable with a TUID.
struct FUID {
    // The empty braces zero the array first, because older language rules demand initialised
    // members in a constexpr constructor; makeTuid then overwrites the 16 bytes.
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) : data{} { makeTuid(data, l1, l2, l3, l4); }
    // The array parameter is really a pointer and must lead to 16 readable bytes. An ID may
    // contain zero bytes, so string comparison would stop too early.
    bool matches(const TUID other) const { return std::memcmp(data, other, 16) == 0; }
    const char* toTUID() const { return data; }
    TUID data;
};

// The inline variable gives the program a single ID object although many sources include the
// header.
#define QOR_VST3_IID(Interface, l1, l2, l3, l4) \
    inline constexpr ::Steinberg::FUID Interface##_iid { l1, l2, l3, l4 }

// Objects end through release and there is no virtual destructor, so never delete through an
// interface pointer. The order of virtual methods is part of the binary contract: moving or
// inserting one makes callers reach the wrong function.
class FUnknown {
public:
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
    static const FUID iid;
};
QOR_VST3_IID(FUnknown, 0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// Copied from a constexpr value, so it is set before dynamic initialisers in other sources run.
inline const FUID FUnknown::iid = FUnknown_iid;

enum IBStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };

class IBStream : public FUnknown {
public:
    // Pass numBytesRead to notice a short read; with the default null the count is lost.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* pos) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IBStream, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline const FUID IBStream::iid = IBStream_iid;

class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    static const FUID iid;
};
QOR_VST3_IID(IPluginBase, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline const FUID IPluginBase::iid = IPluginBase_iid;

struct PFactoryInfo {
    // Single bits that can be combined; bit 2 has no name here.
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

struct PClassInfo {
    // The largest int32 value, which in practice means no limit on instances.
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
    enum { kCategorySize = 32, kNameSize = 64 };
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// Starts with the same four fields at the same offsets as PClassInfo: 0, 16, 20 and 52. The added
// fields begin at 116, where the shorter record ends.
struct PClassInfo2 {
    enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Despite their string type, cid and iid point to 16 raw ID bytes, so they must not be
    // measured or compared as text.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IPluginFactory, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline const FUID IPluginFactory::iid = IPluginFactory_iid;

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static const FUID iid;
};
QOR_VST3_IID(IPluginFactory2, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline const FUID IPluginFactory2::iid = IPluginFactory2_iid;

// The module's entry: the factory with one reference for the caller.
using GetFactoryProc = IPluginFactory* (*)();

// The records cross the module border, so their layout is checked at compile time. Here 64 + 256 +
// 128 gives 448 for flags, and 4 more bytes make 452.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, sdkVersion) == 376);

}  // namespace Steinberg
