/*
 * Lets C++ code call ADLX objects without AMD's own headers: a call goes through
 * `object->vtbl->Slot(object, ...)`, with the object passed by hand as first argument. The path
 * starts at InitializeFn, which yields the System; from there come the GPU list and the tuning
 * services. A Gpu taken from the list is handed to the tuning services, which return a generic
 * Interface, and QueryInterface with one of the ids below turns that into a typed tuning object.
 * The static assertions check sizes and selected slot positions at compile time, because a
 * misplaced slot would otherwise show up only as a wrong call at run time.
 */
#pragma once
// The binary interface of AMD's ADLX library (amdadlx64.dll) as far as we
// touch it, declared by hand as C-style vtables.
//
// Only the slot order makes this work against a real driver: every object
// begins with a pointer to an array of function pointers, a derived
// interface repeats its base's slots first, and a method is found by its
// position alone. Never reorder, drop or insert a slot; unused slots keep
// their place with a harmless signature.
//
// The header is platform-neutral so the simulated driver and native tests
// can fill the same vtables in-process.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On 32-bit x86 the called function removes its arguments from the stack under this convention, so
// a simulated method must be declared with the same macro.
#define TW_ADLX_METHOD __stdcall  // ignored on x64, kept for clarity
// Kept apart from the method macro because the plain exports use a different convention, which
// matters wherever the two are not ignored.
#define TW_ADLX_EXPORT __cdecl
// Pasting with ## attaches the prefix to the argument as written, so the argument must be a string
// literal; a macro or variable name would not be expanded.
#define TW_ADLX_WIDE(text) L##text
#else
#define TW_ADLX_METHOD
#define TW_ADLX_EXPORT
// The u prefix yields char16_t text, since wchar_t is usually 4 bytes wide outside Windows and
// would break the 2-byte requirement below.
#define TW_ADLX_WIDE(text) u##text
#endif

namespace tw::adlx {

// Interface ids are UTF-16 strings compared by content.
#if defined(_WIN32)
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif
// Ids cross the binary boundary as raw 2-byte units; with a wider type the library would read a
// zero half after the first letter and take the id as ended.
static_assert(sizeof(WideChar) == 2);

using ResultCode = std::int32_t;  // ADLX_RESULT, a 4-byte enum
using Bool = std::uint8_t;        // adlx_bool: one byte, 0 or 1
using RefCount = std::int32_t;    // adlx_long: 32 bits even on x64

// The values are part of the binary interface and must keep their numbers. Codes 1 and 2 are
// nonzero yet not failures, so test with succeeded() rather than comparing against kOk.
inline constexpr ResultCode kOk = 0;
inline constexpr ResultCode kAlreadyEnabled = 1;
inline constexpr ResultCode kAlreadyInitialized = 2;
// From here on each listed code, 3 to 17, makes succeeded() return false.
inline constexpr ResultCode kFail = 3;
inline constexpr ResultCode kInvalidArgs = 4;
inline constexpr ResultCode kBadVersion = 5;
inline constexpr ResultCode kUnknownInterface = 6;
inline constexpr ResultCode kTerminated = 7;
inline constexpr ResultCode kAdlInitError = 8;
inline constexpr ResultCode kNotFound = 9;
inline constexpr ResultCode kInvalidObject = 10;
inline constexpr ResultCode kOrphanObjects = 11;
inline constexpr ResultCode kNotSupported = 12;
inline constexpr ResultCode kPendingOperation = 13;
inline constexpr ResultCode kGpuInactive = 14;
inline constexpr ResultCode kGpuInUse = 15;
inline constexpr ResultCode kTimeoutOperation = 16;
inline constexpr ResultCode kNotActive = 17;

// AMD counts "already enabled" and "already initialised" as success too.
constexpr bool succeeded(ResultCode code) {
    // Only 0, 1 and 2 pass: kAlreadyInitialized (2) gives true, kNotSupported (12) gives false,
    // and a value not listed above, such as 99 or a negative one, also counts as failure.
    return code == kOk || code == kAlreadyEnabled || code == kAlreadyInitialized;
}

// The library writes this struct through a caller's pointer, so its layout is fixed: three 4-byte
// integers at offsets 0, 4 and 8, 12 bytes in total. The unit depends on the getter that fills it.
struct IntRange {
    std::int32_t minValue;
    std::int32_t maxValue;
    std::int32_t step;
};
static_assert(sizeof(IntRange) == 12);
// The size alone would not notice two swapped fields, since they would still add up to 12 bytes;
// the offsets do.
static_assert(offsetof(IntRange, maxValue) == 4);
static_assert(offsetof(IntRange, step) == 8);

// The text itself is the id, so spelling and case count. A typo still compiles and shows up only
// when QueryInterface fails to find the interface.
inline constexpr WideChar kIidInterface[] = TW_ADLX_WIDE("IADLXInterface");
inline constexpr WideChar kIidList[] = TW_ADLX_WIDE("IADLXList");
inline constexpr WideChar kIidGpuList[] = TW_ADLX_WIDE("IADLXGPUList");
inline constexpr WideChar kIidGpu[] = TW_ADLX_WIDE("IADLXGPU");
inline constexpr WideChar kIidGpuTuningServices[] = TW_ADLX_WIDE("IADLXGPUTuningServices");
// The trailing 2 is part of the id and belongs with ManualGraphicsTuning2Vtbl. A pointer obtained
// under another id must not be cast to that type, as its slots from 3 on may mean something else.
inline constexpr WideChar kIidManualGraphicsTuning2[] = TW_ADLX_WIDE("IADLXManualGraphicsTuning2");
inline constexpr WideChar kIidManualVramTuning2[] = TW_ADLX_WIDE("IADLXManualVRAMTuning2");
inline constexpr WideChar kIidManualFanTuning[] = TW_ADLX_WIDE("IADLXManualFanTuning");
// The list and its elements have separate ids: this one goes with ManualFanTuningStateList, the
// next with a single ManualFanTuningState.
inline constexpr WideChar kIidManualFanTuningStateList[] = TW_ADLX_WIDE("IADLXManualFanTuningStateList");
inline constexpr WideChar kIidManualFanTuningState[] = TW_ADLX_WIDE("IADLXManualFanTuningState");
inline constexpr WideChar kIidManualPowerTuning[] = TW_ADLX_WIDE("IADLXManualPowerTuning");

// Slots 0-2 of every reference-counted interface. QueryInterface hands back
// an added reference through `out`, or sets it to null.
// clang-format off
#define TW_ADLX_INTERFACE_SLOTS(Self)                                                \
    RefCount(TW_ADLX_METHOD* Acquire)(Self* self);                                   \
    RefCount(TW_ADLX_METHOD* Release)(Self* self);                                   \
    ResultCode(TW_ADLX_METHOD* QueryInterface)(Self* self, const WideChar* iid, void** out)

// Slots 3-10 of every list; `At` here yields the untyped item.
#define TW_ADLX_LIST_SLOTS(Self)                                                     \
    TW_ADLX_INTERFACE_SLOTS(Self);                                                   \
    std::uint32_t(TW_ADLX_METHOD* Size)(Self* self);                                 \
    Bool(TW_ADLX_METHOD* Empty)(Self* self);                                         \
    std::uint32_t(TW_ADLX_METHOD* Begin)(Self* self);                                \
    std::uint32_t(TW_ADLX_METHOD* End)(Self* self);                                  \
    ResultCode(TW_ADLX_METHOD* At)(Self* self, std::uint32_t location, Interface** out); \
    ResultCode(TW_ADLX_METHOD* Clear)(Self* self);                                   \
    ResultCode(TW_ADLX_METHOD* Remove_Back)(Self* self);                             \
    ResultCode(TW_ADLX_METHOD* Add_Back)(Self* self, Interface* item)
// clang-format on

struct Interface;
// Declared ahead because slot signatures refer to these types before their definitions; a pointer
// to an incomplete type is enough there.
struct List;
struct Gpu;
struct GpuList;
struct GpuTuningServices;
struct ManualFanTuningState;
struct ManualFanTuningStateList;

// Each object: its first 8 bytes point at its vtable.
struct InterfaceVtbl {
    // The macro leaves off its last semicolon, so each use ends with one like an ordinary member.
    // Self gives `self` the type of the concrete object, which makes the compiler reject a call
    // with the wrong object.
    TW_ADLX_INTERFACE_SLOTS(Interface);  // 0-2
};
// The common view of a counted object whose exact type is not known yet. Only slots 0-2 may be
// called through it. Handle it by pointer: a copy would carry just the vtable pointer and none of
// the data an implementation keeps behind it.
struct Interface {
    const InterfaceVtbl* vtbl;
};

// The shared start of both typed lists: 3 interface slots plus 8 list slots make 11, so a typed
// list adds its own methods from slot 11.
struct ListVtbl {
    TW_ADLX_LIST_SLOTS(List);  // 0-10
};
struct List {
    const ListVtbl* vtbl;
};

// The system object: a singleton, not reference-counted, never released.
// Slot 0 is not Acquire.
struct System;
// Because the first slots differ, a System must not be cast to Interface. Calling Release through
// such a cast would take slot 1 and run GetGPUs, with its `out` argument missing.
struct SystemVtbl {
    ResultCode(TW_ADLX_METHOD* GetHybridGraphicsType)(System* self, std::int32_t* type);  // 0
    ResultCode(TW_ADLX_METHOD* GetGPUs)(System* self, GpuList** out);                     // 1
    // Shares slot 2 with the counted interfaces, but the two slots before it do not match theirs,
    // so this does not make a System usable as an Interface.
    ResultCode(TW_ADLX_METHOD* QueryInterface)(System* self, const WideChar* iid,
                                               void** out);                             // 2
    // This and the other getters with an Interface result stand for services whose vtables are not
    // declared here. Using more than their slots 0-2 requires declaring the matching vtable first.
    ResultCode(TW_ADLX_METHOD* GetDisplaysServices)(System* self, Interface** out);     // 3
    ResultCode(TW_ADLX_METHOD* GetDesktopsServices)(System* self, Interface** out);     // 4
    ResultCode(TW_ADLX_METHOD* GetGPUsChangedHandling)(System* self, Interface** out);  // 5
    // The signature is spread over two lines but fills one slot, number 6. The logger is a bare
    // void* because no type for it is declared here.
    ResultCode(TW_ADLX_METHOD* EnableLog)(System* self, std::int32_t destination, std::int32_t severity, void* logger,
                                          const WideChar* file_name);                  // 6
    ResultCode(TW_ADLX_METHOD* Get3DSettingsServices)(System* self, Interface** out);  // 7
    // Returns the typed object directly, so no QueryInterface step is needed, unlike with the
    // tuning getters that object offers.
    ResultCode(TW_ADLX_METHOD* GetGPUTuningServices)(System* self,
                                                     GpuTuningServices** out);  // 8
    ResultCode(TW_ADLX_METHOD* GetPerformanceMonitoringServices)(System* self,
                                                                 Interface** out);       // 9
    ResultCode(TW_ADLX_METHOD* TotalSystemRAM)(System* self, std::uint32_t* megabytes);  // 10
    ResultCode(TW_ADLX_METHOD* GetI2C)(System* self, Gpu* gpu, Interface** out);         // 11
};
struct System {
    const SystemVtbl* vtbl;
};

// The 11 list slots come first, then two typed ones, giving 13. The typed methods carry a suffix
// because struct members cannot share a name with At and Add_Back from the base.
struct GpuListVtbl {
    TW_ADLX_LIST_SLOTS(GpuList);  // 0-10
    // Yields a Gpu at once, while the inherited At in slot 7 yields an Interface that would still
    // have to be queried with kIidGpu.
    ResultCode(TW_ADLX_METHOD* At_GPUList)(GpuList* self, std::uint32_t location,
                                           Gpu** out);                       // 11
    ResultCode(TW_ADLX_METHOD* Add_Back_GPUList)(GpuList* self, Gpu* item);  // 12
};
struct GpuList {
    const GpuListVtbl* vtbl;
};

// Text getters store a pointer to a NUL-terminated string that ADLX owns and
// keeps valid while the GPU interface lives.
struct GpuVtbl {
    TW_ADLX_INTERFACE_SLOTS(Gpu);                                                // 0-2
    // The caller passes the address of a `const char*` and receives a borrowed pointer. Copy the
    // text if it is needed after the Gpu is released, and do not free it.
    ResultCode(TW_ADLX_METHOD* VendorId)(Gpu* self, const char** text);          // 3
    ResultCode(TW_ADLX_METHOD* ASICFamilyType)(Gpu* self, std::int32_t* type);   // 4
    ResultCode(TW_ADLX_METHOD* Type)(Gpu* self, std::int32_t* type);             // 5
    // Writes a single byte. Passing the address of a wider integer through a cast would leave its
    // other bytes unset, so use a Bool variable.
    ResultCode(TW_ADLX_METHOD* IsExternal)(Gpu* self, Bool* external);           // 6
    ResultCode(TW_ADLX_METHOD* Name)(Gpu* self, const char** text);              // 7
    ResultCode(TW_ADLX_METHOD* DriverPath)(Gpu* self, const char** text);        // 8
    ResultCode(TW_ADLX_METHOD* PNPString)(Gpu* self, const char** text);         // 9
    ResultCode(TW_ADLX_METHOD* HasDesktops)(Gpu* self, Bool* has_desktops);      // 10
    ResultCode(TW_ADLX_METHOD* TotalVRAM)(Gpu* self, std::uint32_t* megabytes);  // 11
    ResultCode(TW_ADLX_METHOD* VRAMType)(Gpu* self, const char** text);          // 12
    // One call fills three separate text pointers, yet it takes just one slot, so DeviceId follows
    // at 14.
    ResultCode(TW_ADLX_METHOD* BIOSInfo)(Gpu* self, const char** part_number, const char** version,
                                         const char** date);                      // 13
    ResultCode(TW_ADLX_METHOD* DeviceId)(Gpu* self, const char** text);           // 14
    ResultCode(TW_ADLX_METHOD* RevisionId)(Gpu* self, const char** text);         // 15
    ResultCode(TW_ADLX_METHOD* SubSystemId)(Gpu* self, const char** text);        // 16
    ResultCode(TW_ADLX_METHOD* SubSystemVendorId)(Gpu* self, const char** text);  // 17
    // As the last slot it is a good witness: a slot lost or added anywhere before it moves it away
    // from 18, which an assertion below checks.
    ResultCode(TW_ADLX_METHOD* UniqueId)(Gpu* self, std::int32_t* id);            // 18
};
struct Gpu {
    const GpuVtbl* vtbl;
};

// The GPU passed in is borrowed. The Get*Tuning getters return a generic
// interface that must be asked for the specific one; both are released.
struct GpuTuningServicesVtbl {
    // The support queries and the getters run in the same order, six slots apart: graphics is
    // queried in slot 8 and fetched in 14, memory 9 and 15, fan 10 and 16, power 11 and 17.
    TW_ADLX_INTERFACE_SLOTS(GpuTuningServices);  // 0-2
    ResultCode(TW_ADLX_METHOD* GetGPUTuningChangedHandling)(GpuTuningServices* self,
                                                            Interface** out);  // 3
    ResultCode(TW_ADLX_METHOD* IsAtFactory)(GpuTuningServices* self, Gpu* gpu,
                                            Bool* at_factory);                      // 4
    // Takes only the GPU and has no selector for a single setting, so it cannot be limited to,
    // say, the fan.
    ResultCode(TW_ADLX_METHOD* ResetToFactory)(GpuTuningServices* self, Gpu* gpu);  // 5
    ResultCode(TW_ADLX_METHOD* IsSupportedAutoTuning)(GpuTuningServices* self, Gpu* gpu,
                                                      Bool* supported);  // 6
    ResultCode(TW_ADLX_METHOD* IsSupportedPresetTuning)(GpuTuningServices* self, Gpu* gpu,
                                                        Bool* supported);  // 7
    // Reports through `supported`, not through the result code: check that the call succeeded
    // first, then read the flag.
    ResultCode(TW_ADLX_METHOD* IsSupportedManualGFXTuning)(GpuTuningServices* self, Gpu* gpu,
                                                           Bool* supported);  // 8
    ResultCode(TW_ADLX_METHOD* IsSupportedManualVRAMTuning)(GpuTuningServices* self, Gpu* gpu,
                                                            Bool* supported);  // 9
    ResultCode(TW_ADLX_METHOD* IsSupportedManualFanTuning)(GpuTuningServices* self, Gpu* gpu,
                                                           Bool* supported);  // 10
    ResultCode(TW_ADLX_METHOD* IsSupportedManualPowerTuning)(GpuTuningServices* self, Gpu* gpu,
                                                             Bool* supported);  // 11
    ResultCode(TW_ADLX_METHOD* GetAutoTuning)(GpuTuningServices* self, Gpu* gpu,
                                              Interface** out);  // 12
    ResultCode(TW_ADLX_METHOD* GetPresetTuning)(GpuTuningServices* self, Gpu* gpu,
                                                Interface** out);  // 13
    // Ask the returned Interface for kIidManualGraphicsTuning2 before using graphics slots; the
    // generic pointer and the queried one each hold a reference of their own.
    ResultCode(TW_ADLX_METHOD* GetManualGFXTuning)(GpuTuningServices* self, Gpu* gpu,
                                                   Interface** out);  // 14
    ResultCode(TW_ADLX_METHOD* GetManualVRAMTuning)(GpuTuningServices* self, Gpu* gpu,
                                                    Interface** out);  // 15
    // The matching id is kIidManualFanTuning; its interface in turn hands out the state lists.
    ResultCode(TW_ADLX_METHOD* GetManualFanTuning)(GpuTuningServices* self, Gpu* gpu,
                                                   Interface** out);  // 16
    ResultCode(TW_ADLX_METHOD* GetManualPowerTuning)(GpuTuningServices* self, Gpu* gpu,
                                                     Interface** out);  // 17
};
struct GpuTuningServices {
    const GpuTuningServicesVtbl* vtbl;
};

struct ManualGraphicsTuning2;
// Nine methods in three groups of range, get and set, starting at slots 3, 6 and 9. Group k starts
// at 3 + 3k, so the voltage setter, third in group 2, sits at 3 + 6 + 2 = 11.
struct ManualGraphicsTuning2Vtbl {
    TW_ADLX_INTERFACE_SLOTS(ManualGraphicsTuning2);  // 0-2
    ResultCode(TW_ADLX_METHOD* GetGPUMinFrequencyRange)(ManualGraphicsTuning2* self,
                                                        IntRange* range);  // 3
    ResultCode(TW_ADLX_METHOD* GetGPUMinFrequency)(ManualGraphicsTuning2* self,
                                                   std::int32_t* mhz);  // 4
    ResultCode(TW_ADLX_METHOD* SetGPUMinFrequency)(ManualGraphicsTuning2* self,
                                                   std::int32_t mhz);  // 5
    ResultCode(TW_ADLX_METHOD* GetGPUMaxFrequencyRange)(ManualGraphicsTuning2* self,
                                                        IntRange* range);  // 6
    ResultCode(TW_ADLX_METHOD* GetGPUMaxFrequency)(ManualGraphicsTuning2* self,
                                                   std::int32_t* mhz);  // 7
    ResultCode(TW_ADLX_METHOD* SetGPUMaxFrequency)(ManualGraphicsTuning2* self,
                                                   std::int32_t mhz);  // 8
    // Frequencies and voltage share the types IntRange and int32, so the compiler cannot catch a
    // mix-up; the parameter names mhz and mv are the only record of the unit.
    ResultCode(TW_ADLX_METHOD* GetGPUVoltageRange)(ManualGraphicsTuning2* self,
                                                   IntRange* range);  // 9
    ResultCode(TW_ADLX_METHOD* GetGPUVoltage)(ManualGraphicsTuning2* self,
                                              std::int32_t* mv);  // 10
    ResultCode(TW_ADLX_METHOD* SetGPUVoltage)(ManualGraphicsTuning2* self,
                                              std::int32_t mv);  // 11
};
struct ManualGraphicsTuning2 {
    const ManualGraphicsTuning2Vtbl* vtbl;
};

struct ManualVramTuning2;
// Unlike the graphics interface this one has just a maximum frequency. Four memory timing slots
// come first, which puts the range, get and set group at 7 to 9.
struct ManualVramTuning2Vtbl {
    TW_ADLX_INTERFACE_SLOTS(ManualVramTuning2);  // 0-2
    ResultCode(TW_ADLX_METHOD* IsSupportedMemoryTiming)(ManualVramTuning2* self,
                                                        Bool* supported);  // 3
    // The list comes back untyped, as no vtable for its elements is declared here.
    ResultCode(TW_ADLX_METHOD* GetSupportedMemoryTimingDescriptionList)(ManualVramTuning2* self,
                                                                        Interface** out);  // 4
    ResultCode(TW_ADLX_METHOD* GetMemoryTimingDescription)(ManualVramTuning2* self,
                                                           std::int32_t* description);  // 5
    // The value is a plain int32 standing for an enum, so the compiler accepts any number; it does
    // not check that the card supports it.
    ResultCode(TW_ADLX_METHOD* SetMemoryTimingDescription)(ManualVramTuning2* self,
                                                           std::int32_t description);  // 6
    ResultCode(TW_ADLX_METHOD* GetMaxVRAMFrequencyRange)(ManualVramTuning2* self,
                                                         IntRange* range);  // 7
    ResultCode(TW_ADLX_METHOD* GetMaxVRAMFrequency)(ManualVramTuning2* self,
                                                    std::int32_t* mhz);  // 8
    ResultCode(TW_ADLX_METHOD* SetMaxVRAMFrequency)(ManualVramTuning2* self,
                                                    std::int32_t mhz);  // 9
};
struct ManualVramTuning2 {
    const ManualVramTuning2Vtbl* vtbl;
};

// One point of the fan curve: a fan speed in percent paired with a temperature in degrees Celsius.
// Getters sit in the odd slots 3 and 5, each followed by its setter.
struct ManualFanTuningStateVtbl {
    TW_ADLX_INTERFACE_SLOTS(ManualFanTuningState);  // 0-2
    ResultCode(TW_ADLX_METHOD* GetFanSpeed)(ManualFanTuningState* self,
                                            std::int32_t* percent);  // 3
    // Changes this state object; a list holding the states is applied to the card with
    // SetFanTuningStates.
    ResultCode(TW_ADLX_METHOD* SetFanSpeed)(ManualFanTuningState* self,
                                            std::int32_t percent);  // 4
    ResultCode(TW_ADLX_METHOD* GetTemperature)(ManualFanTuningState* self,
                                               std::int32_t* celsius);  // 5
    ResultCode(TW_ADLX_METHOD* SetTemperature)(ManualFanTuningState* self,
                                               std::int32_t celsius);  // 6
};
struct ManualFanTuningState {
    const ManualFanTuningStateVtbl* vtbl;
};

// Same shape as GpuListVtbl, 11 shared slots plus two typed ones, but the elements differ, so the
// two list types must not be exchanged.
struct ManualFanTuningStateListVtbl {
    TW_ADLX_LIST_SLOTS(ManualFanTuningStateList);  // 0-10
    // Saves the query with kIidManualFanTuningState that an element from the untyped At in slot 7
    // would need.
    ResultCode(TW_ADLX_METHOD* At_ManualFanTuningStateList)(ManualFanTuningStateList* self, std::uint32_t location,
                                                            ManualFanTuningState** out);  // 11
    ResultCode(TW_ADLX_METHOD* Add_Back_ManualFanTuningStateList)(ManualFanTuningStateList* self,
                                                                  ManualFanTuningState* item);  // 12
};
struct ManualFanTuningStateList {
    const ManualFanTuningStateListVtbl* vtbl;
};

struct ManualFanTuning;
struct ManualFanTuningVtbl {
    TW_ADLX_INTERFACE_SLOTS(ManualFanTuning);  // 0-2
    // Fills two ranges in one call, speed first and temperature second. Both have the same type,
    // so swapped arguments compile and silently exchange percent and degrees.
    ResultCode(TW_ADLX_METHOD* GetFanTuningRanges)(ManualFanTuning* self, IntRange* speed,
                                                   IntRange* temperature);  // 3
    ResultCode(TW_ADLX_METHOD* GetFanTuningStates)(ManualFanTuning* self,
                                                   ManualFanTuningStateList** out);  // 4
    // Has the same signature as the getter before it, so a call to the wrong slot would still work
    // and return a different list.
    ResultCode(TW_ADLX_METHOD* GetEmptyFanTuningStates)(ManualFanTuning* self,
                                                        ManualFanTuningStateList** out);  // 5
    // Takes the same list as SetFanTuningStates, so a curve can be checked before it is applied.
    // The index it reports is signed, while list locations are unsigned; convert only after ruling
    // out a negative value.
    ResultCode(TW_ADLX_METHOD* IsValidFanTuningStates)(ManualFanTuning* self, ManualFanTuningStateList* list,
                                                       std::int32_t* error_index);  // 6
    ResultCode(TW_ADLX_METHOD* SetFanTuningStates)(ManualFanTuning* self,
                                                   ManualFanTuningStateList* list);  // 7
    ResultCode(TW_ADLX_METHOD* IsSupportedZeroRPM)(ManualFanTuning* self,
                                                   Bool* supported);               // 8
    ResultCode(TW_ADLX_METHOD* GetZeroRPMState)(ManualFanTuning* self, Bool* on);  // 9
    // The flag is passed by value as one byte, so hand over exactly 0 or 1.
    ResultCode(TW_ADLX_METHOD* SetZeroRPMState)(ManualFanTuning* self, Bool on);   // 10
    // Three optional limits follow in blocks of four: supported, range, get, set. They start at
    // slots 11, 15 and 19, so the setter of the third block is 19 + 3 = 22.
    ResultCode(TW_ADLX_METHOD* IsSupportedMinAcousticLimit)(ManualFanTuning* self,
                                                            Bool* supported);  // 11
    ResultCode(TW_ADLX_METHOD* GetMinAcousticLimitRange)(ManualFanTuning* self,
                                                         IntRange* range);  // 12
    // This limit is in MHz, while the two fan speed blocks after it use rpm and the curve states
    // use percent.
    ResultCode(TW_ADLX_METHOD* GetMinAcousticLimit)(ManualFanTuning* self,
                                                    std::int32_t* mhz);  // 13
    ResultCode(TW_ADLX_METHOD* SetMinAcousticLimit)(ManualFanTuning* self,
                                                    std::int32_t mhz);  // 14
    ResultCode(TW_ADLX_METHOD* IsSupportedMinFanSpeed)(ManualFanTuning* self,
                                                       Bool* supported);  // 15
    ResultCode(TW_ADLX_METHOD* GetMinFanSpeedRange)(ManualFanTuning* self,
                                                    IntRange* range);  // 16
    ResultCode(TW_ADLX_METHOD* GetMinFanSpeed)(ManualFanTuning* self,
                                               std::int32_t* rpm);                        // 17
    ResultCode(TW_ADLX_METHOD* SetMinFanSpeed)(ManualFanTuning* self, std::int32_t rpm);  // 18
    ResultCode(TW_ADLX_METHOD* IsSupportedTargetFanSpeed)(ManualFanTuning* self,
                                                          Bool* supported);  // 19
    ResultCode(TW_ADLX_METHOD* GetTargetFanSpeedRange)(ManualFanTuning* self,
                                                       IntRange* range);  // 20
    ResultCode(TW_ADLX_METHOD* GetTargetFanSpeed)(ManualFanTuning* self,
                                                  std::int32_t* rpm);  // 21
    ResultCode(TW_ADLX_METHOD* SetTargetFanSpeed)(ManualFanTuning* self,
                                                  std::int32_t rpm);  // 22
};
struct ManualFanTuning {
    const ManualFanTuningVtbl* vtbl;
};

struct ManualPowerTuning;
// The power limit occupies slots 3 to 5 without a support query of its own, whereas the TDC limit
// has one in slot 6 ahead of its range, get and set.
struct ManualPowerTuningVtbl {
    TW_ADLX_INTERFACE_SLOTS(ManualPowerTuning);  // 0-2
    ResultCode(TW_ADLX_METHOD* GetPowerLimitRange)(ManualPowerTuning* self,
                                                   IntRange* range);  // 3
    // The value is a percentage, not watts, and so is the TDC limit below.
    ResultCode(TW_ADLX_METHOD* GetPowerLimit)(ManualPowerTuning* self,
                                              std::int32_t* percent);  // 4
    ResultCode(TW_ADLX_METHOD* SetPowerLimit)(ManualPowerTuning* self,
                                              std::int32_t percent);  // 5
    ResultCode(TW_ADLX_METHOD* IsSupportedTDCLimit)(ManualPowerTuning* self,
                                                    Bool* supported);  // 6
    ResultCode(TW_ADLX_METHOD* GetTDCLimitRange)(ManualPowerTuning* self,
                                                 IntRange* range);  // 7
    ResultCode(TW_ADLX_METHOD* GetTDCLimit)(ManualPowerTuning* self,
                                            std::int32_t* percent);  // 8
    ResultCode(TW_ADLX_METHOD* SetTDCLimit)(ManualPowerTuning* self,
                                            std::int32_t percent);  // 9
};
struct ManualPowerTuning {
    const ManualPowerTuningVtbl* vtbl;
};

#undef TW_ADLX_LIST_SLOTS
#undef TW_ADLX_INTERFACE_SLOTS

// Every vtable is exactly its slot count of pointers.
static_assert(sizeof(InterfaceVtbl) == 3 * sizeof(void*));
// A size check catches a dropped or added slot, but not two swapped ones, because the total stays
// the same. Whoever extends a vtable must raise its count here as well.
static_assert(sizeof(ListVtbl) == 11 * sizeof(void*));
static_assert(sizeof(SystemVtbl) == 12 * sizeof(void*));
static_assert(sizeof(GpuListVtbl) == 13 * sizeof(void*));
static_assert(sizeof(GpuVtbl) == 19 * sizeof(void*));
static_assert(sizeof(GpuTuningServicesVtbl) == 18 * sizeof(void*));
static_assert(sizeof(ManualGraphicsTuning2Vtbl) == 12 * sizeof(void*));
static_assert(sizeof(ManualVramTuning2Vtbl) == 10 * sizeof(void*));
// 3 interface slots, 5 for ranges and curves, 3 for zero RPM and 3 blocks of 4 for the limits give
// 23.
static_assert(sizeof(ManualFanTuningVtbl) == 23 * sizeof(void*));
static_assert(sizeof(ManualFanTuningStateListVtbl) == 13 * sizeof(void*));
static_assert(sizeof(ManualFanTuningStateVtbl) == 7 * sizeof(void*));
static_assert(sizeof(ManualPowerTuningVtbl) == 10 * sizeof(void*));
// The offset checks cover what the sizes miss: they pin chosen methods to their slots, so moving
// one of them past a neighbour stops the build.
static_assert(offsetof(SystemVtbl, GetGPUTuningServices) == 8 * sizeof(void*));
static_assert(offsetof(GpuVtbl, UniqueId) == 18 * sizeof(void*));
static_assert(offsetof(GpuListVtbl, At_GPUList) == 11 * sizeof(void*));
static_assert(offsetof(GpuTuningServicesVtbl, GetManualGFXTuning) == 14 * sizeof(void*));
// Slot 11 is also the first after the shared list part, so this fails too if the list macro gains
// or loses a slot.
static_assert(offsetof(ManualFanTuningStateListVtbl, At_ManualFanTuningStateList) == 11 * sizeof(void*));

// Exports: plain C names, all returning a result code.
using QueryFullVersionFn = ResultCode(TW_ADLX_EXPORT*)(std::uint64_t* full_version);
using QueryVersionFn = ResultCode(TW_ADLX_EXPORT*)(const char** version);
using InitializeFn = ResultCode(TW_ADLX_EXPORT*)(std::uint64_t version, System** system);
using InitializeWithIncompatibleDriverFn = InitializeFn;
using TerminateFn = ResultCode(TW_ADLX_EXPORT*)();

// Each name must be paired with its own function type above, since a looked-up address carries no
// signature. This export writes a 64-bit number, the same type InitializeFn takes as its version.
inline constexpr char kQueryFullVersionName[] = "ADLXQueryFullVersion";
// Yields the version as text instead, so its result cannot be passed on to the initialize call.
inline constexpr char kQueryVersionName[] = "ADLXQueryVersion";
inline constexpr char kInitializeName[] = "ADLXInitialize";
// Has the same signature as the normal start, so both can be called through one pointer type and
// only the name decides which is used.
inline constexpr char kInitializeWithIncompatibleDriverName[] = "ADLXInitializeWithIncompatibleDriver";
// Takes no object because it ends ADLX for the whole process. Release the counted interfaces
// first, and do not use the System pointer afterwards.
inline constexpr char kTerminateName[] = "ADLXTerminate";

}  // namespace tw::adlx
