/*
 * Plays the ADLX library against a scenario file. The exports start and stop a Library; its system
 * object hands out GPU lists and tuning services, which lead on to GPUs, tuning objects and fan
 * curves. These objects are reference-counted and registered by interface pointer; a method that
 * does work looks its pointer up there and checks that the object belongs to the running start. It
 * then reads the scenario file anew, lets the scenario force a result and works on that copy,
 * which writes save back together with a record. simulation_lock() guards the registry and the
 * libraries.
 */
#include "adl_sim/adlx_face.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "adl_sim/adl_sim.h"
#include "adl_sim/scenario.h"
#include "base/system.h"

namespace tw::adl_sim {
namespace {

using adlx::Bool;
using adlx::IntRange;
using adlx::RefCount;
using adlx::ResultCode;
using adlx::WideChar;
using Iid = std::basic_string_view<WideChar>;

// ---- the loaded library and its objects ----

struct Library;

struct SystemObject : adlx::System {
    Library* library = nullptr;
};

// One load of the library. Its system object is a singleton for as long as
// the process lives; each start (ADLXInitialize after ADLXTerminate) is a new
// generation, and objects of an older one are invalid.
struct Library {
    std::optional<std::string> scenario_file;  // none: the environment's, at the start
    std::string scenario_path;                 // of the running system
    bool running = false;
    // Counts successful starts: 0 before the first, 1 after it. Objects copy the number when they
    // are made, which is how one left over from an earlier start is told apart.
    int generation = 0;
    SystemObject system;
};

enum class Kind { GpuList, Gpu, Services, Graphics, Vram, Fan, Power, FanList, FanState };

// The bookkeeping of every reference-counted object.
struct Object {
    Kind kind = Kind::Gpu;
    Library* library = nullptr;
    int generation = 0;
    // make() passes this first reference to whoever gets the object: the caller for an out
    // parameter, the list for a GPU or fan point placed in it.
    int refs = 1;
    const void* face = nullptr;  // the interface pointer handed out
    // Set to destroy<T> by make(). drop() sees just an Object, which has no virtual destructor, so
    // this function is what knows the full type to delete.
    void (*destroy)(Object*) = nullptr;
};

// The interface comes first, so the pointer handed out is the object's.
template <class Face>
struct Counted : Face, Object {
    using FaceType = Face;
    using VtblPointer = decltype(Face::vtbl);
};

struct GpuObject : Counted<adlx::Gpu> {
    static constexpr Kind kKind = Kind::Gpu;
    std::string card_pnp;  // finds the card again in the scenario
    // Texts handed out stay valid while the object lives.
    std::string vendor_id, name, driver_path, pnp, device_id, revision_id, subsystem_id, subsystem_vendor_id;
    std::int32_t unique_id = 0;
    bool has_desktops = false;
};

struct GpuListObject : Counted<adlx::GpuList> {
    static constexpr Kind kKind = Kind::GpuList;
    std::vector<GpuObject*> items;  // one reference each
};

struct ServicesObject : Counted<adlx::GpuTuningServices> {
    static constexpr Kind kKind = Kind::Services;
};

// Holds the card's PNP text and none of its values. Each method call looks the card up in the
// freshly read scenario, so two tuning objects of one card show the same state, and a card taken
// out mid-test is noticed.
template <class Face, Kind K>
struct TuningObject : Counted<Face> {
    static constexpr Kind kKind = K;
    std::string card_pnp;
};
using GraphicsObject = TuningObject<adlx::ManualGraphicsTuning2, Kind::Graphics>;
using VramObject = TuningObject<adlx::ManualVramTuning2, Kind::Vram>;
using FanObject = TuningObject<adlx::ManualFanTuning, Kind::Fan>;
using PowerObject = TuningObject<adlx::ManualPowerTuning, Kind::Power>;

// A point is plain memory shared by its list and by callers that got it through At. Its numbers
// reach the card when the list is passed to SetFanTuningStates.
struct FanStateObject : Counted<adlx::ManualFanTuningState> {
    static constexpr Kind kKind = Kind::FanState;
    std::int32_t speed_percent = 0;
    std::int32_t temperature_c = 0;
};

struct FanListObject : Counted<adlx::ManualFanTuningStateList> {
    static constexpr Kind kKind = Kind::FanList;
    // The card this list was made for; fan_list_of() refuses the list for a card with another PNP
    // text.
    std::string card_pnp;
    std::vector<FanStateObject*> items;  // one reference each
};

// Process-wide, guarded by simulation_lock(). Never destroyed: a caller may
// hold objects until the process ends.
struct Registry {
    // Held by pointer so that a Library keeps its address when the vector grows: objects and
    // callers' system pointers refer to it directly. Nothing is removed from here, so objects of
    // an earlier load still find their library.
    std::vector<std::unique_ptr<Library>> libraries;
    Library* current = nullptr;
    // Looking a pointer up compares its address and does not read through it, so a pointer unknown
    // here can be turned down without touching the memory behind it.
    std::unordered_map<const void*, Object*> objects;  // by interface pointer
};

Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// Declared early because add_library() needs the method table, while the table needs the methods
// defined further down.
const adlx::SystemVtbl* system_vtbl();

// Each load gets a Library of its own and becomes the current one, on which the exports work. An
// earlier one stays as it was, even running: its system pointer and objects go on with their own
// scenario path.
Library& add_library(std::optional<std::string> scenario_file) {
    Registry& r = registry();
    r.libraries.push_back(std::make_unique<Library>());
    Library& library = *r.libraries.back();
    library.scenario_file = std::move(scenario_file);
    library.system.vtbl = system_vtbl();
    library.system.library = &library;
    r.current = &library;
    return library;
}

Library& current_library() {
    Library* current = registry().current;
    // An export called before load_adlx() lands here and gets a library whose scenario path comes
    // from the environment.
    return current != nullptr ? *current : add_library(std::nullopt);
}

Library* library_of(const adlx::System* system) {
    // Compares addresses instead of reading system->library, because `system` comes from the
    // caller and may not be one of ours.
    for (const auto& library : registry().libraries) {
        if (&library->system == system) return library.get();
    }
    return nullptr;
}

// Declared early because destroy() and drop() call each other: a list that goes away drops its
// items.
int drop(Object* object);

// A list gives back the reference it holds on each item before it is deleted. An item the caller
// also holds therefore outlives its list, with one reference less.
template <class T>
void destroy(Object* object) {
    T* typed = static_cast<T*>(object);
    // Picks out the two list types at compile time by their `items` member; for the other types
    // the loop does not exist.
    if constexpr (requires { &T::items; }) {
        for (Object* item : typed->items) drop(item);
    }
    delete typed;
}

// Releases one reference; the last one destroys the object.
int drop(Object* object) {
    // Copied, because `object` may be freed by the time the count is returned.
    const int left = --object->refs;
    if (left == 0) {
        // Must come before destroy(), which frees the object and with it `face`. Once the entry is
        // gone, a further Release on the same pointer finds nothing and answers 0.
        registry().objects.erase(object->face);
        object->destroy(object);
    }
    return left;
}

template <class T>
T* make(Library& library, typename T::VtblPointer vtbl);

template <class T>
auto* face_of(T* object) {
    return static_cast<typename T::FaceType*>(object);
}

// A live object of that kind behind an interface pointer, or null.
template <class T>
T* live(const void* face) {
    const auto& objects = registry().objects;
    const auto found = objects.find(face);
    // The kind check is what makes the cast below valid. A fan list passed where a GPU is expected
    // is found in the registry but gives null here.
    if (found == objects.end() || found->second->kind != T::kKind) return nullptr;
    return static_cast<T*>(found->second);
}

bool of_running_system(const Object& object) {
    // Both halves are needed. An object of generation 1 fails on `running` after ADLXTerminate;
    // after the next start `running` is true again, but the library is at generation 2, so the old
    // object stays invalid.
    return object.library->running && object.generation == object.library->generation;
}

template <class T>
void clear(T** out) {
    // Callers of this helper run it before their checks, so that a failed call leaves null in the
    // out parameter and not an old pointer.
    if (out != nullptr) *out = nullptr;
}

// ---- one call ----

bool forceable(const char* name) {
    // Compares texts, not pointers, and searches the export names as well as the method names.
    const auto is = [&](const char* known) { return std::string_view(known) == name; };
    return std::any_of(std::begin(kAdlxExportNames), std::end(kAdlxExportNames), is) ||
           std::any_of(std::begin(kAdlxMethodNames), std::end(kAdlxMethodNames), is);
}

// The result the scenario forces for this export or method (null: never forced).
std::optional<ResultCode> forced_result(const Scenario& scenario, const char* name) {
    if (name == nullptr) return std::nullopt;
    // A name in neither table throws even if the scenario forces nothing; the wrappers around the
    // call turn that into kFail. A new method therefore needs its name in the table, or nullptr if
    // it is not to be forced.
    if (!forceable(name)) throw std::logic_error(std::string("not forceable: ") + name);
    const auto found = scenario.adlx.fail.find(name);
    if (found == scenario.adlx.fail.end()) return std::nullopt;
    return found->second;
}

// After the object checks: a fresh read of the state, and what the scenario
// forces. A failing result ends the call before it does anything; a success
// code (ALREADY_ENABLED, ALREADY_INITIALIZED) lets it work and is returned.
struct Call {
    Library& library;
    // This call's own copy. A change made in it is lost unless save() is called.
    Scenario scenario;
    std::optional<ResultCode> forced;

    // Gives the forced code if it is a failure. A forced success code counts as not refused, and
    // finish() brings it in later.
    std::optional<ResultCode> refused() const {
        if (forced && !adlx::succeeded(*forced)) return forced;
        return std::nullopt;
    }
    // A forced success code replaces kOk and nothing else: with ALREADY_ENABLED forced, a call
    // that went well answers ALREADY_ENABLED, while one with a null argument still answers
    // kInvalidArgs.
    ResultCode finish(ResultCode code) const { return (code == adlx::kOk && forced) ? *forced : code; }
    // Writes the whole scenario, so values changed in a card and the record of the write go out
    // together.
    bool save() const { return save_scenario(library.scenario_path, scenario).has_value(); }
};

// Writes take their forced failure themselves: a refused write is recorded.
enum class Refusal { Early, ByWrite };

template <class Body>
ResultCode run_call(Library& library, const char* name, Refusal refusal, Body&& body) {
    auto scenario = load_scenario(library.scenario_path);
    if (!scenario) return adlx::kFail;
    // Looked up before the next line moves the scenario away.
    const auto forced = forced_result(*scenario, name);
    Call call{library, std::move(*scenario), forced};
    // With ByWrite a forced failure is left to the body, which has to record it with the values
    // the caller asked for.
    if (refusal == Refusal::Early) {
        if (const auto refused = call.refused()) return *refused;
    }
    // A write has already applied finish() so that its record holds the final code. Doing it again
    // here changes nothing, since a code other than kOk passes through.
    return call.finish(body(call));
}

// The frame of the object methods. The order decides the answer: an unknown pointer or wrong kind
// is kInvalidObject, an object of an ended start is kTerminated, and after that come the scenario
// file, the forced result and the body with its argument checks.
template <class T, class Body>
ResultCode object_call(const void* self, const char* name, Refusal refusal, Body&& body) noexcept {
    try {
        std::lock_guard guard(simulation_lock());
        T* object = live<T>(self);
        if (object == nullptr) return adlx::kInvalidObject;
        if (!of_running_system(*object)) return adlx::kTerminated;
        return run_call(*object->library, name, refusal, [&](Call& call) { return body(*object, call); });
    } catch (...) {
        // An exception must not cross the binary interface, and from a noexcept function it would
        // end the process. The lock is taken inside the try block too, so a failure there also
        // becomes kFail.
        return adlx::kFail;
    }
}

// Like object_call(), but the system object is not in the registry and has no generation. Its
// pointer answers kTerminated after ADLXTerminate and works again, unchanged, after the next
// start.
template <class Body>
ResultCode system_call(adlx::System* self, const char* name, Body&& body) noexcept {
    try {
        std::lock_guard guard(simulation_lock());
        Library* library = library_of(self);
        if (library == nullptr) return adlx::kInvalidObject;
        if (!library->running) return adlx::kTerminated;
        return run_call(*library, name, Refusal::Early, body);
    } catch (...) {
        return adlx::kFail;
    }
}

// ---- the cards behind the objects ----

// The card of a GPU or tuning object while the driver lists it.
Card* listed_card(Scenario& scenario, const std::string& pnp) {
    // Setting no_adapters mid-test makes GPU and tuning objects already handed out inactive,
    // without ending the system.
    if (scenario.no_adapters) return nullptr;
    for (Card& card : scenario.cards) {
        // The first match is taken. The pointer leads into the call's scenario copy, so a change
        // through it is kept once that copy is saved.
        if (card.pnp == pnp && is_amd(card)) return &card;
    }
    return nullptr;
}

// These are the names a scenario lists under a card's unavailable interfaces. The empty default is
// for kinds that available() turns down before it asks.
const char* interface_name(Kind kind) {
    switch (kind) {
        case Kind::Graphics: return "IADLXManualGraphicsTuning2";
        case Kind::Vram: return "IADLXManualVRAMTuning2";
        case Kind::Fan: return "IADLXManualFanTuning";
        case Kind::Power: return "IADLXManualPowerTuning";
        default: return "";
    }
}

// A tuning interface the card offers: its OD8 entries are there and the
// scenario does not take it away.
bool available(const Card& card, Kind kind) {
    // Graphics needs both clock entries, while the fan interface needs just one of its controls.
    // An offered interface can thus lack parts: a card without a voltage entry still has graphics
    // tuning, and its voltage methods answer kNotSupported.
    bool offered = false;
    switch (kind) {
        case Kind::Graphics:
            offered = od8_offered(card, od8::kGpuClockMax) && od8_offered(card, od8::kGpuClockMin);
            break;
        case Kind::Vram: offered = od8_offered(card, od8::kVramClockMax); break;
        case Kind::Fan:
            offered = fan_curve_points(card) > 0 || od8_offered(card, od8::kZeroRpm) ||
                      od8_offered(card, od8::kFanMinSpeed) || od8_offered(card, od8::kFanAcousticLimit);
            break;
        case Kind::Power: offered = od8_offered(card, od8::kPowerLimit); break;
        default: return false;
    }
    // The scenario can hide an interface whose entries exist, but cannot add one whose entries are
    // missing.
    return offered && !card.adlx.unavailable.contains(interface_name(kind));
}

// A GPU handed in as an argument: its card, or why there is none.
ResultCode gpu_card(Call& call, adlx::Gpu* gpu, Card*& card) {
    if (gpu == nullptr) return adlx::kInvalidArgs;
    const GpuObject* object = live<GpuObject>(gpu);
    // As an argument, a GPU of another load or of an earlier start is kInvalidObject; calling a
    // method on an old GPU itself answers kTerminated instead.
    if (object == nullptr || object->library != &call.library || !of_running_system(*object)) {
        return adlx::kInvalidObject;
    }
    // The GPU object is alive here, so a card that can't be found means it has left the scenario
    // or the driver lists no adapters.
    card = listed_card(call.scenario, object->card_pnp);
    return card != nullptr ? adlx::kOk : adlx::kGpuInactive;
}

// Adds the card to object_call(). Whether it is still listed and still offers the interface is
// asked on each call, as a test may change either after handing the object out. A call stopped by
// these two checks does not reach its body, and so leaves no record.
template <class T, class Body>
ResultCode tuning_call(const void* self, const char* name, Refusal refusal, Body&& body) noexcept {
    return object_call<T>(self, name, refusal, [&](T& object, Call& call) -> ResultCode {
        Card* card = listed_card(call.scenario, object.card_pnp);
        if (card == nullptr) return adlx::kGpuInactive;
        if (!available(*card, T::kKind)) return adlx::kNotSupported;
        return body(object, call, *card);
    });
}

// Without an entry the offset is 0, and the value reads back as it is stored.
int read_offset(const Card& card, int index) {
    const auto found = card.adlx.read_offset.find(index);
    return found == card.adlx.read_offset.end() ? 0 : found->second;
}

// What ADLX reports of an OD8 entry: the current value, plus the scenario's
// offset for values that read back differently.
int reported(const Card& card, int index) {
    // With 2500 stored and an offset of -5 the answer is 2495; the stored value stays 2500. The
    // index is not checked here, so callers first make sure the card has the entry.
    return card.od8_current[static_cast<std::size_t>(index)] + read_offset(card, index);
}

ResultCode read_value(const Card& card, int index, std::int32_t* out) {
    // Asked before the entry is looked at: a null pointer for an entry the card lacks gives
    // kInvalidArgs, not kNotSupported.
    if (out == nullptr) return adlx::kInvalidArgs;
    if (!od8_offered(card, index)) return adlx::kNotSupported;
    *out = reported(card, index);
    return adlx::kOk;
}

IntRange range_of(const Card& card, int index) {
    const Od8Limit& limit = card.od8_limits[static_cast<std::size_t>(index)];
    // The step is the one the card rounds to. Limits 500 to 3000 with a rounding of 5 give {500,
    // 3000, 5}; without a rounding the step is 1. The read offset plays no part in the range.
    const auto step = card.round_to.find(index);
    return {limit.min, limit.max, step == card.round_to.end() ? 1 : step->second};
}

ResultCode read_range(const Card& card, int index, IntRange* out) {
    if (out == nullptr) return adlx::kInvalidArgs;
    if (!od8_offered(card, index)) return adlx::kNotSupported;
    *out = range_of(card, index);
    return adlx::kOk;
}

ResultCode answer(Bool* out, bool yes) {
    if (out == nullptr) return adlx::kInvalidArgs;
    *out = yes ? 1 : 0;
    return adlx::kOk;
}

bool within(const Card& card, int index, int value) {
    const Od8Limit& limit = card.od8_limits[static_cast<std::size_t>(index)];
    // Both limits belong to the range: with 500 to 3000, the values 500 and 3000 pass and 3001
    // does not.
    return value >= limit.min && value <= limit.max;
}

// A value between two steps passes here; rounding is done when it is stored.
ResultCode check_value(const Card& card, int index, int value) {
    if (!od8_offered(card, index)) return adlx::kNotSupported;
    return within(card, index, value) ? adlx::kOk : adlx::kInvalidArgs;
}

// Every ADLX call that changes a card ends here, refused or not.
ResultCode record(Call& call, const Card& card, const char* method, std::vector<WrittenEntry> entries,
                  ResultCode code) {
    // The card is named by its first output, so it must have at least one. The entries are kept as
    // requested, whatever the card made of them.
    call.scenario.writes.push_back(
        {card.outputs.front().adapter_index, code, std::move(entries), WriteSource::Adlx, method});
    // If saving fails the caller gets kFail, even where `code` is a success, because the change
    // did not make it through to the file properly.
    return call.save() ? code : adlx::kFail;
}

// Sets OD8 entries all or nothing: each offered and within its limits, stored
// as the driver rounds it.
ResultCode write_entries(Call& call, Card& card, const char* method, std::vector<WrittenEntry> entries,
                         ResultCode checked) {
    // A forced failure goes before the method's own check: with kFail forced, an out-of-range
    // value answers kFail and not kInvalidArgs. `checked` covers the entries together, so one bad
    // entry keeps them all from being stored.
    ResultCode code = call.refused().value_or(checked);
    if (code == adlx::kOk) {
        for (const WrittenEntry& entry : entries) {
            // The card gets the rounded value, while `entries` goes on to the record with the
            // value as asked for.
            card.od8_current[static_cast<std::size_t>(entry.index)] = rounded(card, entry.index, entry.value);
        }
        // Cleared by each successful write, even one that sets the value the entry already had.
        card.at_factory = false;
        // Applied before record(), so that the record shows the same code the caller gets.
        code = call.finish(code);
    }
    return record(call, card, method, std::move(entries), code);
}

// The path of a setter with a single value: a limit check, then a write of one entry.
ResultCode write_value(Call& call, Card& card, const char* method, int index, int value) {
    return write_entries(call, card, method, {{index, value}}, check_value(card, index, value));
}

// ---- reference counting and interfaces, alike for every object ----

bool answers(Kind kind, Iid iid) {
    // Each kind answers to the base interface and to its own; the two list kinds also answer to
    // the general list interface. The ids are texts and are compared in full.
    if (iid == Iid(adlx::kIidInterface)) return true;
    switch (kind) {
        case Kind::GpuList: return iid == Iid(adlx::kIidGpuList) || iid == Iid(adlx::kIidList);
        case Kind::Gpu: return iid == Iid(adlx::kIidGpu);
        case Kind::Services: return iid == Iid(adlx::kIidGpuTuningServices);
        case Kind::Graphics: return iid == Iid(adlx::kIidManualGraphicsTuning2);
        case Kind::Vram: return iid == Iid(adlx::kIidManualVramTuning2);
        case Kind::Fan: return iid == Iid(adlx::kIidManualFanTuning);
        case Kind::Power: return iid == Iid(adlx::kIidManualPowerTuning);
        case Kind::FanList: return iid == Iid(adlx::kIidManualFanTuningStateList) || iid == Iid(adlx::kIidList);
        case Kind::FanState: return iid == Iid(adlx::kIidManualFanTuningState);
    }
    return false;
}

// Unlike live(), this takes an object of whatever kind, which suits the three methods the
// interfaces share.
Object* find_object(const void* face) {
    const auto& objects = registry().objects;
    const auto found = objects.find(face);
    return found == objects.end() ? nullptr : found->second;
}

// Works without a look at the generation or the scenario file, so the count can still be changed
// after ADLXTerminate. The answer is the new count, or 0 for a pointer that is not registered.
template <class Face>
RefCount TW_ADLX_METHOD acquire(Face* self) noexcept {
    std::lock_guard guard(simulation_lock());
    Object* object = find_object(self);
    return object != nullptr ? ++object->refs : 0;
}

// Objects left over from an ended start can still be released here, which a caller needs to clean
// up. An answer of 0 means the object is gone, or that the pointer was not known.
template <class Face>
RefCount TW_ADLX_METHOD release(Face* self) noexcept {
    std::lock_guard guard(simulation_lock());
    Object* object = find_object(self);
    return object != nullptr ? drop(object) : 0;
}

// The same object under another of its interfaces, with a reference added.
template <class Face>
ResultCode TW_ADLX_METHOD query_interface(Face* self, const WideChar* iid, void** out) noexcept {
    clear(out);
    try {
        // No run_call() here: the scenario file is not read, so this method works even while that
        // file is unreadable and its result can't be forced.
        std::lock_guard guard(simulation_lock());
        Object* object = find_object(self);
        if (object == nullptr) return adlx::kInvalidObject;
        if (!of_running_system(*object)) return adlx::kTerminated;
        if (iid == nullptr || out == nullptr) return adlx::kInvalidArgs;
        if (!answers(object->kind, Iid(iid))) return adlx::kUnknownInterface;
        // The caller now holds two references on one pointer and has to release both.
        ++object->refs;
        *out = self;
        return adlx::kOk;
    } catch (...) {
        return adlx::kFail;
    }
}

// ---- lists (GPUs, fan-curve points) ----

template <class T>
using ItemOf = std::remove_pointer_t<typename decltype(T::items)::value_type>;

// Size, Empty, Begin and End answer 0 for an object that is not alive.
template <class T, class Face>
std::uint32_t TW_ADLX_METHOD list_size(Face* self) noexcept {
    // Serves as Size and as End, with Begin at 0: a list of three has the locations 0, 1 and 2,
    // and End is 3. The generation is not looked at, so a list of an ended start still tells its
    // size, while At on it answers kTerminated.
    std::lock_guard guard(simulation_lock());
    const T* list = live<T>(self);
    return list != nullptr ? static_cast<std::uint32_t>(list->items.size()) : 0;
}

// Follows from the size, so a pointer that is not a live list of this kind counts as size 0 and
// answers 1. The lock is taken inside list_size().
template <class T, class Face>
Bool TW_ADLX_METHOD list_empty(Face* self) noexcept {
    return list_size<T>(self) == 0 ? 1 : 0;
}

template <class Face>
std::uint32_t TW_ADLX_METHOD list_begin(Face*) noexcept {
    return 0;
}

// `name` is the typed At's; the untyped one shares its name with every list
// and cannot be forced.
template <class T, const char* name, class Face, class Out>
ResultCode TW_ADLX_METHOD list_at(Face* self, std::uint32_t location, Out** out) noexcept {
    clear(out);
    return object_call<T>(self, name, Refusal::Early, [&](T& list, Call&) {
        // Locations are unsigned, so one comparison covers the range. On an empty list location 0
        // is already refused.
        if (out == nullptr || location >= list.items.size()) return adlx::kInvalidArgs;
        auto* item = list.items[location];
        // This reference is the caller's and separate from the list's, so the item stays valid
        // after the list is cleared or released.
        ++item->refs;
        *out = reinterpret_cast<Out*>(face_of(item));
        return adlx::kOk;
    });
}

// Gives back the list's own references, then empties the vector so that destroy() does not drop
// the items a second time. Items held elsewhere live on.
template <class T, class Face>
ResultCode TW_ADLX_METHOD list_clear(Face* self) noexcept {
    return object_call<T>(self, nullptr, Refusal::Early, [&](T& list, Call&) {
        for (Object* item : list.items) drop(item);
        list.items.clear();
        return adlx::kOk;
    });
}

template <class T, class Face>
ResultCode TW_ADLX_METHOD list_remove_back(Face* self) noexcept {
    return object_call<T>(self, nullptr, Refusal::Early, [&](T& list, Call&) {
        // back() on an empty vector is undefined, so an empty list is answered before it is
        // touched.
        if (list.items.empty()) return adlx::kNotFound;
        drop(list.items.back());
        list.items.pop_back();
        return adlx::kOk;
    });
}

// Only a live item of the list's own kind is taken, with a reference added.
template <class T, class Face, class In>
ResultCode TW_ADLX_METHOD list_add_back(Face* self, In* item) noexcept {
    return object_call<T>(self, nullptr, Refusal::Early, [&](T& list, Call&) {
        // The untyped Add_Back passes a general interface pointer, and the registry tells what is
        // behind it. Null, a released item or a GPU offered to a fan list all give null here and
        // thus kInvalidArgs.
        auto* added = live<ItemOf<T>>(item);
        if (added == nullptr || !of_running_system(*added)) return adlx::kInvalidArgs;
        ++added->refs;
        list.items.push_back(added);
        return adlx::kOk;
    });
}

// Named arrays because list_at() takes the name as a template argument, where a string literal is
// not allowed. It has to be a template argument since a method table holds plain function
// pointers, which can't carry a name along.
constexpr char kAtGpuList[] = "At_GPUList";
constexpr char kAtFanList[] = "At_ManualFanTuningStateList";

// ---- IADLXGPU ----

ResultCode gpu_text(adlx::Gpu* self, const char* name, std::string GpuObject::* field, const char** text) {
    clear(text);
    // The scenario is read for its forced result alone. The text was copied when the GPU object
    // was made, so a later change in the scenario does not show in it, and a PNP field that is
    // missing gives an empty text with kOk.
    return object_call<GpuObject>(self, name, Refusal::Early, [&](GpuObject& gpu, Call&) {
        if (text == nullptr) return adlx::kInvalidArgs;
        *text = (gpu.*field).c_str();
        return adlx::kOk;
    });
}

// For answers that are the same for each simulated card. The object and forced-result checks still
// apply.
template <class Out>
ResultCode gpu_number(adlx::Gpu* self, const char* name, Out* out, Out value) {
    return object_call<GpuObject>(self, name, Refusal::Early, [&](GpuObject&, Call&) {
        if (out == nullptr) return adlx::kInvalidArgs;
        *out = value;
        return adlx::kOk;
    });
}

ResultCode TW_ADLX_METHOD gpu_vendor_id(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "VendorId", &GpuObject::vendor_id, text);
}

// Each GPU object answers with these two values, whichever card it stands for.
constexpr std::int32_t kAsicRadeon = 1;
constexpr std::int32_t kGpuDiscrete = 2;

ResultCode TW_ADLX_METHOD gpu_asic_family_type(adlx::Gpu* self, std::int32_t* type) noexcept {
    return gpu_number(self, "ASICFamilyType", type, kAsicRadeon);
}

ResultCode TW_ADLX_METHOD gpu_type(adlx::Gpu* self, std::int32_t* type) noexcept {
    return gpu_number(self, "Type", type, kGpuDiscrete);
}

ResultCode TW_ADLX_METHOD gpu_is_external(adlx::Gpu* self, Bool* external) noexcept {
    return gpu_number<Bool>(self, "IsExternal", external, 0);
}

ResultCode TW_ADLX_METHOD gpu_name(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "Name", &GpuObject::name, text);
}

ResultCode TW_ADLX_METHOD gpu_driver_path(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "DriverPath", &GpuObject::driver_path, text);
}

ResultCode TW_ADLX_METHOD gpu_pnp_string(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "PNPString", &GpuObject::pnp, text);
}

ResultCode TW_ADLX_METHOD gpu_has_desktops(adlx::Gpu* self, Bool* has_desktops) noexcept {
    // The flag was worked out when the GPU object was made; a display plugged in or out in the
    // scenario later shows on the GPUs of a new GetGPUs call.
    return object_call<GpuObject>(self, "HasDesktops", Refusal::Early,
                                  [&](GpuObject& gpu, Call&) { return answer(has_desktops, gpu.has_desktops); });
}

// The scenario knows nothing of memory size, memory type and BIOS.
ResultCode gpu_not_simulated(adlx::Gpu* self) {
    // With no name there is no forced result, but the object is still checked: a released GPU
    // answers kInvalidObject rather than kNotSupported.
    return object_call<GpuObject>(self, nullptr, Refusal::Early, [](GpuObject&, Call&) { return adlx::kNotSupported; });
}

// The number behind the out parameter is left as it was; the text getters below set theirs to
// null.
ResultCode TW_ADLX_METHOD gpu_total_vram(adlx::Gpu* self, std::uint32_t*) noexcept {
    return gpu_not_simulated(self);
}

ResultCode TW_ADLX_METHOD gpu_vram_type(adlx::Gpu* self, const char** text) noexcept {
    clear(text);
    return gpu_not_simulated(self);
}

ResultCode TW_ADLX_METHOD gpu_bios_info(adlx::Gpu* self, const char** part_number, const char** version,
                                        const char** date) noexcept {
    clear(part_number);
    clear(version);
    clear(date);
    return gpu_not_simulated(self);
}

ResultCode TW_ADLX_METHOD gpu_device_id(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "DeviceId", &GpuObject::device_id, text);
}

ResultCode TW_ADLX_METHOD gpu_revision_id(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "RevisionId", &GpuObject::revision_id, text);
}

ResultCode TW_ADLX_METHOD gpu_subsystem_id(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "SubSystemId", &GpuObject::subsystem_id, text);
}

ResultCode TW_ADLX_METHOD gpu_subsystem_vendor_id(adlx::Gpu* self, const char** text) noexcept {
    return gpu_text(self, "SubSystemVendorId", &GpuObject::subsystem_vendor_id, text);
}

ResultCode TW_ADLX_METHOD gpu_unique_id(adlx::Gpu* self, std::int32_t* id) noexcept {
    return object_call<GpuObject>(self, "UniqueId", Refusal::Early, [&](GpuObject& gpu, Call&) {
        if (id == nullptr) return adlx::kInvalidArgs;
        *id = gpu.unique_id;
        return adlx::kOk;
    });
}

// The initialisers have to keep the order of the table's declaration. A method left out would
// compile as a null pointer, and a caller using it would jump to address 0.
const adlx::GpuVtbl kGpuVtbl = {
    .Acquire = &acquire<adlx::Gpu>,
    .Release = &release<adlx::Gpu>,
    .QueryInterface = &query_interface<adlx::Gpu>,
    .VendorId = &gpu_vendor_id,
    .ASICFamilyType = &gpu_asic_family_type,
    .Type = &gpu_type,
    .IsExternal = &gpu_is_external,
    .Name = &gpu_name,
    .DriverPath = &gpu_driver_path,
    .PNPString = &gpu_pnp_string,
    .HasDesktops = &gpu_has_desktops,
    .TotalVRAM = &gpu_total_vram,
    .VRAMType = &gpu_vram_type,
    .BIOSInfo = &gpu_bios_info,
    .DeviceId = &gpu_device_id,
    .RevisionId = &gpu_revision_id,
    .SubSystemId = &gpu_subsystem_id,
    .SubSystemVendorId = &gpu_subsystem_vendor_id,
    .UniqueId = &gpu_unique_id,
};

// Size and End share one function. The untyped At passes nullptr as its name, so a forced result
// can be set for At_GPUList and not for At.
const adlx::GpuListVtbl kGpuListVtbl = {
    .Acquire = &acquire<adlx::GpuList>,
    .Release = &release<adlx::GpuList>,
    .QueryInterface = &query_interface<adlx::GpuList>,
    .Size = &list_size<GpuListObject, adlx::GpuList>,
    .Empty = &list_empty<GpuListObject, adlx::GpuList>,
    .Begin = &list_begin<adlx::GpuList>,
    .End = &list_size<GpuListObject, adlx::GpuList>,
    .At = &list_at<GpuListObject, nullptr, adlx::GpuList, adlx::Interface>,
    .Clear = &list_clear<GpuListObject, adlx::GpuList>,
    .Remove_Back = &list_remove_back<GpuListObject, adlx::GpuList>,
    .Add_Back = &list_add_back<GpuListObject, adlx::GpuList, adlx::Interface>,
    .At_GPUList = &list_at<GpuListObject, kAtGpuList, adlx::GpuList, adlx::Gpu>,
    .Add_Back_GPUList = &list_add_back<GpuListObject, adlx::GpuList, adlx::Gpu>,
};

// "VEN_1002&DEV_744C&SUBSYS_0E3A1DA2&REV_C8": the text after `key`.
std::string pnp_field(std::string_view pnp, std::string_view key) {
    // A key counts at the start of the text or right after '\' or '&', so one that is merely the
    // tail of a longer word is skipped and the search goes on. In the text above, "DEV_" is found
    // at 9 behind the '&' at 8; the value runs from 13 up to the '&' at 17, which gives "744C". A
    // key that is not there gives an empty text.
    std::size_t at = pnp.find(key);
    while (at != std::string_view::npos && at != 0 && pnp[at - 1] != '\\' && pnp[at - 1] != '&') {
        at = pnp.find(key, at + 1);
    }
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    const std::size_t end = pnp.find_first_of("&\\", start);
    // The last field has no separator after it, so npos is passed on as the length and takes the
    // rest: "REV_" gives "C8".
    return std::string(pnp.substr(start, end == std::string_view::npos ? end : end - start));
}

GpuObject* make_gpu(Library& library, const Card& card, std::size_t position) {
    GpuObject* gpu = make<GpuObject>(library, &kGpuVtbl);
    // The scenario may have ADLX report another PNP text than the card's own. The reported text
    // feeds the id fields, while card_pnp keeps the card's own, as listed_card() searches by that
    // one.
    const std::string pnp = card.adlx.pnp.value_or(card.pnp);
    gpu->card_pnp = card.pnp;
    gpu->vendor_id = pnp_field(pnp, "VEN_");
    gpu->name = card.name;
    gpu->driver_path = driver_path(position);
    gpu->pnp = pnp;
    gpu->device_id = pnp_field(pnp, "DEV_");
    gpu->revision_id = pnp_field(pnp, "REV_");
    gpu->subsystem_id = pnp_field(pnp, "SUBSYS_");
    // Eight digits hold two ids of four: "0E3A1DA2" gives the vendor "1DA2". With another length
    // the vendor stays empty.
    if (gpu->subsystem_id.size() == 8) gpu->subsystem_vendor_id = gpu->subsystem_id.substr(4);
    // Counts from 1 over all cards of the scenario, other makes included: if an AMD card follows
    // one card of another make, its id is 2.
    gpu->unique_id = static_cast<std::int32_t>(position) + 1;
    // An output without a display has an empty text; one output with a display is enough.
    gpu->has_desktops = std::any_of(card.outputs.begin(), card.outputs.end(),
                                    [](const Output& output) { return !output.display.empty(); });
    return gpu;
}

// ---- the tuning interfaces ----

template <class T>
ResultCode get_value(const void* self, const char* name, int index, std::int32_t* out) {
    // Common path of the value getters: `name` picks the forced result, `index` the OD8 entry, and
    // T the kind of object that must be behind `self`.
    return tuning_call<T>(self, name, Refusal::Early,
                          [&](T&, Call&, Card& card) { return read_value(card, index, out); });
}

// Ranges come from the scenario's limits on each call, so a test that changes a limit sees it at
// the next query.
template <class T>
ResultCode get_range(const void* self, const char* name, int index, IntRange* out) {
    return tuning_call<T>(self, name, Refusal::Early,
                          [&](T&, Call&, Card& card) { return read_range(card, index, out); });
}

// ByWrite, because a forced failure must reach write_entries() to be recorded. `name` also becomes
// the method of that record, so it is the text tests compare with.
template <class T>
ResultCode set_value(const void* self, const char* name, int index, std::int32_t value) {
    return tuning_call<T>(self, name, Refusal::ByWrite,
                          [&](T&, Call& call, Card& card) { return write_value(call, card, name, index, value); });
}

// An entry the card lacks is a plain "no" with kOk here, whereas reading its value or range gives
// kNotSupported.
template <class T>
ResultCode offers(const void* self, const char* name, int index, Bool* out) {
    return tuning_call<T>(self, name, Refusal::Early,
                          [&](T&, Call&, Card& card) { return answer(out, od8_offered(card, index)); });
}

// IADLXManualGraphicsTuning2

using Gfx = adlx::ManualGraphicsTuning2;

ResultCode TW_ADLX_METHOD gfx_min_range(Gfx* self, IntRange* range) noexcept {
    return get_range<GraphicsObject>(self, "GetGPUMinFrequencyRange", od8::kGpuClockMin, range);
}
ResultCode TW_ADLX_METHOD gfx_get_min(Gfx* self, std::int32_t* mhz) noexcept {
    return get_value<GraphicsObject>(self, "GetGPUMinFrequency", od8::kGpuClockMin, mhz);
}
// The minimum is checked against its own limits and not against the current maximum; the same
// holds the other way round.
ResultCode TW_ADLX_METHOD gfx_set_min(Gfx* self, std::int32_t mhz) noexcept {
    return set_value<GraphicsObject>(self, "SetGPUMinFrequency", od8::kGpuClockMin, mhz);
}
ResultCode TW_ADLX_METHOD gfx_max_range(Gfx* self, IntRange* range) noexcept {
    return get_range<GraphicsObject>(self, "GetGPUMaxFrequencyRange", od8::kGpuClockMax, range);
}
ResultCode TW_ADLX_METHOD gfx_get_max(Gfx* self, std::int32_t* mhz) noexcept {
    return get_value<GraphicsObject>(self, "GetGPUMaxFrequency", od8::kGpuClockMax, mhz);
}
// Setting 2500 on a card with limits 500 to 3000 finds the graphics object and its card, passes
// the limit check, stores the rounded value and records {kGpuClockMax, 2500} with kOk. Setting
// 3001 stores nothing and is recorded with kInvalidArgs.
ResultCode TW_ADLX_METHOD gfx_set_max(Gfx* self, std::int32_t mhz) noexcept {
    return set_value<GraphicsObject>(self, "SetGPUMaxFrequency", od8::kGpuClockMax, mhz);
}
// Voltage is not a condition for graphics tuning, so this and the two methods below can answer
// kNotSupported on an interface that is offered.
ResultCode TW_ADLX_METHOD gfx_voltage_range(Gfx* self, IntRange* range) noexcept {
    return get_range<GraphicsObject>(self, "GetGPUVoltageRange", od8::kVoltage, range);
}
ResultCode TW_ADLX_METHOD gfx_get_voltage(Gfx* self, std::int32_t* mv) noexcept {
    return get_value<GraphicsObject>(self, "GetGPUVoltage", od8::kVoltage, mv);
}
ResultCode TW_ADLX_METHOD gfx_set_voltage(Gfx* self, std::int32_t mv) noexcept {
    return set_value<GraphicsObject>(self, "SetGPUVoltage", od8::kVoltage, mv);
}

const adlx::ManualGraphicsTuning2Vtbl kGraphicsVtbl = {
    .Acquire = &acquire<Gfx>,
    .Release = &release<Gfx>,
    .QueryInterface = &query_interface<Gfx>,
    .GetGPUMinFrequencyRange = &gfx_min_range,
    .GetGPUMinFrequency = &gfx_get_min,
    .SetGPUMinFrequency = &gfx_set_min,
    .GetGPUMaxFrequencyRange = &gfx_max_range,
    .GetGPUMaxFrequency = &gfx_get_max,
    .SetGPUMaxFrequency = &gfx_set_max,
    .GetGPUVoltageRange = &gfx_voltage_range,
    .GetGPUVoltage = &gfx_get_voltage,
    .SetGPUVoltage = &gfx_set_voltage,
};

// IADLXManualVRAMTuning2

using Vram = adlx::ManualVramTuning2;

ResultCode TW_ADLX_METHOD vram_supports_timing(Vram* self, Bool* supported) noexcept {
    return offers<VramObject>(self, "IsSupportedMemoryTiming", od8::kMemoryTiming, supported);
}
// The timing description list is an interface this simulation does not have.
ResultCode TW_ADLX_METHOD vram_timing_list(Vram* self, adlx::Interface** out) noexcept {
    clear(out);
    return tuning_call<VramObject>(self, nullptr, Refusal::Early,
                                   [](VramObject&, Call&, Card&) { return adlx::kNotSupported; });
}
// The description is the bare OD8 number; it is not translated in either direction.
ResultCode TW_ADLX_METHOD vram_get_timing(Vram* self, std::int32_t* description) noexcept {
    return get_value<VramObject>(self, "GetMemoryTimingDescription", od8::kMemoryTiming, description);
}
ResultCode TW_ADLX_METHOD vram_set_timing(Vram* self, std::int32_t description) noexcept {
    return set_value<VramObject>(self, "SetMemoryTimingDescription", od8::kMemoryTiming, description);
}
ResultCode TW_ADLX_METHOD vram_max_range(Vram* self, IntRange* range) noexcept {
    return get_range<VramObject>(self, "GetMaxVRAMFrequencyRange", od8::kVramClockMax, range);
}
ResultCode TW_ADLX_METHOD vram_get_max(Vram* self, std::int32_t* mhz) noexcept {
    return get_value<VramObject>(self, "GetMaxVRAMFrequency", od8::kVramClockMax, mhz);
}
ResultCode TW_ADLX_METHOD vram_set_max(Vram* self, std::int32_t mhz) noexcept {
    return set_value<VramObject>(self, "SetMaxVRAMFrequency", od8::kVramClockMax, mhz);
}

const adlx::ManualVramTuning2Vtbl kVramVtbl = {
    .Acquire = &acquire<Vram>,
    .Release = &release<Vram>,
    .QueryInterface = &query_interface<Vram>,
    .IsSupportedMemoryTiming = &vram_supports_timing,
    .GetSupportedMemoryTimingDescriptionList = &vram_timing_list,
    .GetMemoryTimingDescription = &vram_get_timing,
    .SetMemoryTimingDescription = &vram_set_timing,
    .GetMaxVRAMFrequencyRange = &vram_max_range,
    .GetMaxVRAMFrequency = &vram_get_max,
    .SetMaxVRAMFrequency = &vram_set_max,
};

// IADLXManualPowerTuning

using Power = adlx::ManualPowerTuning;

ResultCode TW_ADLX_METHOD power_range(Power* self, IntRange* range) noexcept {
    return get_range<PowerObject>(self, "GetPowerLimitRange", od8::kPowerLimit, range);
}
ResultCode TW_ADLX_METHOD power_get(Power* self, std::int32_t* percent) noexcept {
    return get_value<PowerObject>(self, "GetPowerLimit", od8::kPowerLimit, percent);
}
ResultCode TW_ADLX_METHOD power_set(Power* self, std::int32_t percent) noexcept {
    return set_value<PowerObject>(self, "SetPowerLimit", od8::kPowerLimit, percent);
}
// The interface depends on the power limit entry alone. Where this answers 0, the three TDC
// methods below give kNotSupported.
ResultCode TW_ADLX_METHOD power_supports_tdc(Power* self, Bool* supported) noexcept {
    return offers<PowerObject>(self, "IsSupportedTDCLimit", od8::kTdcLimit, supported);
}
ResultCode TW_ADLX_METHOD power_tdc_range(Power* self, IntRange* range) noexcept {
    return get_range<PowerObject>(self, "GetTDCLimitRange", od8::kTdcLimit, range);
}
ResultCode TW_ADLX_METHOD power_get_tdc(Power* self, std::int32_t* percent) noexcept {
    return get_value<PowerObject>(self, "GetTDCLimit", od8::kTdcLimit, percent);
}
ResultCode TW_ADLX_METHOD power_set_tdc(Power* self, std::int32_t percent) noexcept {
    return set_value<PowerObject>(self, "SetTDCLimit", od8::kTdcLimit, percent);
}

const adlx::ManualPowerTuningVtbl kPowerVtbl = {
    .Acquire = &acquire<Power>,
    .Release = &release<Power>,
    .QueryInterface = &query_interface<Power>,
    .GetPowerLimitRange = &power_range,
    .GetPowerLimit = &power_get,
    .SetPowerLimit = &power_set,
    .IsSupportedTDCLimit = &power_supports_tdc,
    .GetTDCLimitRange = &power_tdc_range,
    .GetTDCLimit = &power_get_tdc,
    .SetTDCLimit = &power_set_tdc,
};

// IADLXManualFanTuningState: a point of a list, changed only in the list.

using FanState = adlx::ManualFanTuningState;

ResultCode state_get(FanState* self, const char* name, std::int32_t FanStateObject::* field, std::int32_t* out) {
    // The field arrives as a pointer to member, so speed and temperature share this code and
    // differ only in name and field.
    return object_call<FanStateObject>(self, name, Refusal::Early, [&](FanStateObject& state, Call&) {
        if (out == nullptr) return adlx::kInvalidArgs;
        *out = state.*field;
        return adlx::kOk;
    });
}

ResultCode state_set(FanState* self, const char* name, std::int32_t FanStateObject::* field, std::int32_t value) {
    // Takes whatever number is given and saves nothing. Limits are looked at when the list is
    // passed to IsValidFanTuningStates or SetFanTuningStates, so points may be out of range while
    // a curve is being edited.
    return object_call<FanStateObject>(self, name, Refusal::Early, [&](FanStateObject& state, Call&) {
        state.*field = value;
        return adlx::kOk;
    });
}

ResultCode TW_ADLX_METHOD state_get_speed(FanState* self, std::int32_t* percent) noexcept {
    return state_get(self, "GetFanSpeed", &FanStateObject::speed_percent, percent);
}
ResultCode TW_ADLX_METHOD state_set_speed(FanState* self, std::int32_t percent) noexcept {
    return state_set(self, "SetFanSpeed", &FanStateObject::speed_percent, percent);
}
ResultCode TW_ADLX_METHOD state_get_temperature(FanState* self, std::int32_t* celsius) noexcept {
    return state_get(self, "GetTemperature", &FanStateObject::temperature_c, celsius);
}
ResultCode TW_ADLX_METHOD state_set_temperature(FanState* self, std::int32_t celsius) noexcept {
    return state_set(self, "SetTemperature", &FanStateObject::temperature_c, celsius);
}

const adlx::ManualFanTuningStateVtbl kFanStateVtbl = {
    .Acquire = &acquire<FanState>,
    .Release = &release<FanState>,
    .QueryInterface = &query_interface<FanState>,
    .GetFanSpeed = &state_get_speed,
    .SetFanSpeed = &state_set_speed,
    .GetTemperature = &state_get_temperature,
    .SetTemperature = &state_set_temperature,
};

using FanList = adlx::ManualFanTuningStateList;

const adlx::ManualFanTuningStateListVtbl kFanListVtbl = {
    .Acquire = &acquire<FanList>,
    .Release = &release<FanList>,
    .QueryInterface = &query_interface<FanList>,
    .Size = &list_size<FanListObject, FanList>,
    .Empty = &list_empty<FanListObject, FanList>,
    .Begin = &list_begin<FanList>,
    .End = &list_size<FanListObject, FanList>,
    .At = &list_at<FanListObject, nullptr, FanList, adlx::Interface>,
    .Clear = &list_clear<FanListObject, FanList>,
    .Remove_Back = &list_remove_back<FanListObject, FanList>,
    .Add_Back = &list_add_back<FanListObject, FanList, adlx::Interface>,
    .At_ManualFanTuningStateList = &list_at<FanListObject, kAtFanList, FanList, FanState>,
    .Add_Back_ManualFanTuningStateList = &list_add_back<FanListObject, FanList, FanState>,
};

// A new list with one point per curve point of the card: the current curve,
// or zeros for a list to fill in.
FanListObject* make_fan_list(Library& library, const Card& card, bool current) {
    // The list is new on each call and owned by the caller; editing it leaves the card and other
    // lists alone.
    FanListObject* list = make<FanListObject>(library, &kFanListVtbl);
    list->card_pnp = card.pnp;
    for (int point = 0; point < fan_curve_points(card); ++point) {
        FanStateObject* state = make<FanStateObject>(library, &kFanStateVtbl);
        // The read offsets apply here as well, so a curve that is read and set again unchanged can
        // differ from the one stored before. Without `current` the points keep their initial
        // zeros.
        if (current) {
            state->temperature_c = reported(card, od8::fan_temperature(point));
            state->speed_percent = reported(card, od8::fan_speed(point));
        }
        // The point's first reference passes to the list, so the count is not raised here, unlike
        // in list_add_back().
        list->items.push_back(state);
    }
    return list;
}

// IADLXManualFanTuning

using Fan = adlx::ManualFanTuning;

ResultCode fan_states(Fan* self, const char* name, bool current, adlx::ManualFanTuningStateList** out) {
    clear(out);
    return tuning_call<FanObject>(self, name, Refusal::Early, [&](FanObject&, Call& call, Card& card) {
        if (out == nullptr) return adlx::kInvalidArgs;
        // Zero RPM or a minimum speed is enough for the fan interface, so a card can get this far
        // without a curve.
        if (fan_curve_points(card) == 0) return adlx::kNotSupported;
        *out = face_of(make_fan_list(call.library, card, current));
        return adlx::kOk;
    });
}

// A list handed in: one of this card's, or why not.
ResultCode fan_list_of(const Card& card, FanList* list, FanListObject*& object) {
    // Whatever is wrong with the list gives the same kInvalidArgs: null, released, from an ended
    // start, or made for another card. `object` may be used when the answer is kOk.
    object = live<FanListObject>(list);
    if (object == nullptr || !of_running_system(*object) || object->card_pnp != card.pnp) {
        return adlx::kInvalidArgs;
    }
    return adlx::kOk;
}

// The first point that does not fit the card's curve, or -1: a point outside
// its OD8 limits, or the first point missing or too many.
int invalid_point(const Card& card, const FanListObject& list) {
    const int points = fan_curve_points(card);
    const int size = static_cast<int>(list.items.size());
    // Compares the points both sides have. Each number is held against its own limits; whether the
    // curve rises from point to point is not asked.
    for (int point = 0; point < std::min(points, size); ++point) {
        const FanStateObject& state = *list.items[static_cast<std::size_t>(point)];
        if (!within(card, od8::fan_temperature(point), state.temperature_c) ||
            !within(card, od8::fan_speed(point), state.speed_percent)) {
            return point;
        }
    }
    // Reached when the shared points are fine. With five points on the card, a list of four gives
    // 4, the first one missing, and a list of six gives 5, the first one too many.
    return size == points ? -1 : std::min(points, size);
}

std::vector<WrittenEntry> fan_entries(const Card& card, const FanListObject& list) {
    std::vector<WrittenEntry> entries;
    const auto size = static_cast<int>(list.items.size());
    // Stops at the shorter of the two, so a list of the wrong length still yields entries for its
    // record. Six points on a five-point card give ten entries, a temperature and a speed for each
    // of the first five.
    for (int point = 0; point < std::min(fan_curve_points(card), size); ++point) {
        const FanStateObject& state = *list.items[static_cast<std::size_t>(point)];
        entries.push_back({od8::fan_temperature(point), state.temperature_c});
        entries.push_back({od8::fan_speed(point), state.speed_percent});
    }
    return entries;
}

ResultCode TW_ADLX_METHOD fan_ranges(Fan* self, IntRange* speed, IntRange* temperature) noexcept {
    return tuning_call<FanObject>(self, "GetFanTuningRanges", Refusal::Early, [&](FanObject&, Call&, Card& card) {
        // Both pointers are checked before either is written, so a refused call leaves both ranges
        // as they were.
        if (speed == nullptr || temperature == nullptr) {
            return adlx::kInvalidArgs;
        }
        // Without a curve there is no point 0, whose limits are given below as the ranges of the
        // curve; invalid_point() checks each point against that point's own limits.
        if (fan_curve_points(card) == 0) return adlx::kNotSupported;
        *speed = range_of(card, od8::fan_speed(0));
        *temperature = range_of(card, od8::fan_temperature(0));
        return adlx::kOk;
    });
}
ResultCode TW_ADLX_METHOD fan_get_states(Fan* self, FanList** out) noexcept {
    return fan_states(self, "GetFanTuningStates", true, out);
}
ResultCode TW_ADLX_METHOD fan_get_empty_states(Fan* self, FanList** out) noexcept {
    return fan_states(self, "GetEmptyFanTuningStates", false, out);
}
ResultCode TW_ADLX_METHOD fan_is_valid(Fan* self, FanList* list, std::int32_t* error_index) noexcept {
    return tuning_call<FanObject>(self, "IsValidFanTuningStates", Refusal::Early, [&](FanObject&, Call&, Card& card) {
        FanListObject* object = nullptr;
        if (error_index == nullptr) return adlx::kInvalidArgs;
        // A list that can't be used at all leaves *error_index as it was, since there is no point
        // to name.
        if (fan_list_of(card, list, object) != adlx::kOk) {
            return adlx::kInvalidArgs;
        }
        *error_index = invalid_point(card, *object);
        // A bad curve and a bad argument share the code kInvalidArgs; for a bad curve the index
        // tells which point it is, and -1 goes with kOk.
        return *error_index == -1 ? adlx::kOk : adlx::kInvalidArgs;
    });
}
ResultCode TW_ADLX_METHOD fan_set_states(Fan* self, FanList* list) noexcept {
    static constexpr char kName[] = "SetFanTuningStates";
    return tuning_call<FanObject>(self, kName, Refusal::ByWrite, [&](FanObject&, Call& call, Card& card) {
        FanListObject* object = nullptr;
        // There are no points to read from such a list, so the attempt is recorded with no
        // entries.
        if (fan_list_of(card, list, object) != adlx::kOk) {
            return record(call, card, kName, {}, adlx::kInvalidArgs);
        }
        const ResultCode checked = invalid_point(card, *object) == -1 ? adlx::kOk : adlx::kInvalidArgs;
        // A curve that fails its check is recorded with the values it asked for, and none of its
        // points reach the card.
        return write_entries(call, card, kName, fan_entries(card, *object), checked);
    });
}
ResultCode TW_ADLX_METHOD fan_supports_zero_rpm(Fan* self, Bool* supported) noexcept {
    return offers<FanObject>(self, "IsSupportedZeroRPM", od8::kZeroRpm, supported);
}
ResultCode TW_ADLX_METHOD fan_get_zero_rpm(Fan* self, Bool* on) noexcept {
    return tuning_call<FanObject>(self, "GetZeroRPMState", Refusal::Early, [&](FanObject&, Call&, Card& card) {
        std::int32_t value = 0;
        // A null `on` is passed on as null, so that read_value() gives its usual answer for it.
        // The number goes through a local because the entry is an int32 and the out parameter a
        // Bool.
        const ResultCode code = read_value(card, od8::kZeroRpm, on ? &value : nullptr);
        if (code == adlx::kOk) *on = value != 0 ? 1 : 0;
        return code;
    });
}
// A boolean is 0 or 1; anything else is refused before the limits are asked.
ResultCode TW_ADLX_METHOD fan_set_zero_rpm(Fan* self, Bool on) noexcept {
    static constexpr char kName[] = "SetZeroRPMState";
    return tuning_call<FanObject>(self, kName, Refusal::ByWrite, [&](FanObject&, Call& call, Card& card) {
        // With 2 on a card without zero RPM the answer is therefore kInvalidArgs, not
        // kNotSupported. The record below shows the 2 as it was asked for.
        const ResultCode checked = on > 1 ? adlx::kInvalidArgs : check_value(card, od8::kZeroRpm, on);
        return write_entries(call, card, kName, {{od8::kZeroRpm, on}}, checked);
    });
}
// The fan interface is offered for one control out of several, so callers ask for each part. On a
// card with zero RPM alone this gives 0 with kOk, and GetMinAcousticLimit gives kNotSupported.
ResultCode TW_ADLX_METHOD fan_supports_acoustic(Fan* self, Bool* supported) noexcept {
    return offers<FanObject>(self, "IsSupportedMinAcousticLimit", od8::kFanAcousticLimit, supported);
}
ResultCode TW_ADLX_METHOD fan_acoustic_range(Fan* self, IntRange* range) noexcept {
    return get_range<FanObject>(self, "GetMinAcousticLimitRange", od8::kFanAcousticLimit, range);
}
ResultCode TW_ADLX_METHOD fan_get_acoustic(Fan* self, std::int32_t* mhz) noexcept {
    return get_value<FanObject>(self, "GetMinAcousticLimit", od8::kFanAcousticLimit, mhz);
}
ResultCode TW_ADLX_METHOD fan_set_acoustic(Fan* self, std::int32_t mhz) noexcept {
    return set_value<FanObject>(self, "SetMinAcousticLimit", od8::kFanAcousticLimit, mhz);
}
ResultCode TW_ADLX_METHOD fan_supports_min_speed(Fan* self, Bool* supported) noexcept {
    return offers<FanObject>(self, "IsSupportedMinFanSpeed", od8::kFanMinSpeed, supported);
}
ResultCode TW_ADLX_METHOD fan_min_speed_range(Fan* self, IntRange* range) noexcept {
    return get_range<FanObject>(self, "GetMinFanSpeedRange", od8::kFanMinSpeed, range);
}
ResultCode TW_ADLX_METHOD fan_get_min_speed(Fan* self, std::int32_t* rpm) noexcept {
    return get_value<FanObject>(self, "GetMinFanSpeed", od8::kFanMinSpeed, rpm);
}
ResultCode TW_ADLX_METHOD fan_set_min_speed(Fan* self, std::int32_t rpm) noexcept {
    return set_value<FanObject>(self, "SetMinFanSpeed", od8::kFanMinSpeed, rpm);
}
// A target fan speed has no OD8 entry (index 12 is a target temperature):
// the simulated cards never offer it.
ResultCode TW_ADLX_METHOD fan_supports_target_speed(Fan* self, Bool* supported) noexcept {
    return tuning_call<FanObject>(self, nullptr, Refusal::Early,
                                  [&](FanObject&, Call&, Card&) { return answer(supported, false); });
}
// Shared by the range, the getter and the setter. The setter changes nothing, so it is not
// recorded, and with no name none of the three can be forced.
ResultCode no_target_speed(Fan* self) {
    return tuning_call<FanObject>(self, nullptr, Refusal::Early,
                                  [](FanObject&, Call&, Card&) { return adlx::kNotSupported; });
}
ResultCode TW_ADLX_METHOD fan_target_speed_range(Fan* self, IntRange*) noexcept {
    return no_target_speed(self);
}
ResultCode TW_ADLX_METHOD fan_get_target_speed(Fan* self, std::int32_t*) noexcept {
    return no_target_speed(self);
}
ResultCode TW_ADLX_METHOD fan_set_target_speed(Fan* self, std::int32_t) noexcept {
    return no_target_speed(self);
}

const adlx::ManualFanTuningVtbl kFanVtbl = {
    .Acquire = &acquire<Fan>,
    .Release = &release<Fan>,
    .QueryInterface = &query_interface<Fan>,
    .GetFanTuningRanges = &fan_ranges,
    .GetFanTuningStates = &fan_get_states,
    .GetEmptyFanTuningStates = &fan_get_empty_states,
    .IsValidFanTuningStates = &fan_is_valid,
    .SetFanTuningStates = &fan_set_states,
    .IsSupportedZeroRPM = &fan_supports_zero_rpm,
    .GetZeroRPMState = &fan_get_zero_rpm,
    .SetZeroRPMState = &fan_set_zero_rpm,
    .IsSupportedMinAcousticLimit = &fan_supports_acoustic,
    .GetMinAcousticLimitRange = &fan_acoustic_range,
    .GetMinAcousticLimit = &fan_get_acoustic,
    .SetMinAcousticLimit = &fan_set_acoustic,
    .IsSupportedMinFanSpeed = &fan_supports_min_speed,
    .GetMinFanSpeedRange = &fan_min_speed_range,
    .GetMinFanSpeed = &fan_get_min_speed,
    .SetMinFanSpeed = &fan_set_min_speed,
    .IsSupportedTargetFanSpeed = &fan_supports_target_speed,
    .GetTargetFanSpeedRange = &fan_target_speed_range,
    .GetTargetFanSpeed = &fan_get_target_speed,
    .SetTargetFanSpeed = &fan_set_target_speed,
};

// ---- IADLXGPUTuningServices ----

using Services = adlx::GpuTuningServices;

// Resolves the GPU argument for the body. With Early a forced failure comes before the GPU is
// looked at. With ByWrite it comes after, so a null GPU given to ResetToFactory answers
// kInvalidArgs and is not recorded.
template <class Body>
ResultCode services_call(Services* self, const char* name, Refusal refusal, adlx::Gpu* gpu, Body&& body) noexcept {
    return object_call<ServicesObject>(self, name, refusal, [&](ServicesObject&, Call& call) {
        Card* card = nullptr;
        const ResultCode found = gpu_card(call, gpu, card);
        return found == adlx::kOk ? body(call, *card) : found;
    });
}

ResultCode services_not_simulated(Services* self) {
    return object_call<ServicesObject>(self, nullptr, Refusal::Early,
                                       [](ServicesObject&, Call&) { return adlx::kNotSupported; });
}

// Change notifications, automatic and preset tuning are not simulated.
ResultCode TW_ADLX_METHOD services_changed_handling(Services* self, adlx::Interface** out) noexcept {
    clear(out);
    return services_not_simulated(self);
}

ResultCode TW_ADLX_METHOD services_is_at_factory(Services* self, adlx::Gpu* gpu, Bool* at_factory) noexcept {
    // Answers from the stored flag, not by comparing values: writing a factory value by hand still
    // makes this 0.
    return services_call(self, "IsAtFactory", Refusal::Early, gpu,
                         [&](Call&, Card& card) { return answer(at_factory, card.at_factory); });
}

ResultCode TW_ADLX_METHOD services_reset_to_factory(Services* self, adlx::Gpu* gpu) noexcept {
    static constexpr char kName[] = "ResetToFactory";
    return services_call(self, kName, Refusal::ByWrite, gpu, [&](Call& call, Card& card) {
        // A forced failure goes first, then the card must have Overdrive 8. Either refusal leaves
        // the card alone but is still recorded.
        ResultCode code = call.refused().value_or(has_overdrive8(card) ? adlx::kOk : adlx::kNotSupported);
        if (code == adlx::kOk) {
            reset_card(card);
            // Settles the code before it is recorded, as in write_entries().
            code = call.finish(code);
        }
        return record(call, card, kName, {}, code);
    });
}

ResultCode TW_ADLX_METHOD services_supports_auto(Services* self, adlx::Gpu* gpu, Bool* supported) noexcept {
    // The GPU still has to be a valid one: a null GPU gives kInvalidArgs, a listed card gives "no"
    // with kOk.
    return services_call(self, "IsSupportedAutoTuning", Refusal::Early, gpu,
                         [&](Call&, Card&) { return answer(supported, false); });
}

ResultCode TW_ADLX_METHOD services_supports_preset(Services* self, adlx::Gpu* gpu, Bool* supported) noexcept {
    return services_call(self, "IsSupportedPresetTuning", Refusal::Early, gpu,
                         [&](Call&, Card&) { return answer(supported, false); });
}

// Uses the same available() as tuning_getter(), so the answer here and the result of the getter
// agree as long as the scenario does not change in between.
ResultCode services_supports(Services* self, const char* name, adlx::Gpu* gpu, Kind kind, Bool* supported) {
    return services_call(self, name, Refusal::Early, gpu,
                         [&](Call&, Card& card) { return answer(supported, available(card, kind)); });
}

ResultCode TW_ADLX_METHOD services_supports_gfx(Services* self, adlx::Gpu* gpu, Bool* supported) noexcept {
    return services_supports(self, "IsSupportedManualGFXTuning", gpu, Kind::Graphics, supported);
}
ResultCode TW_ADLX_METHOD services_supports_vram(Services* self, adlx::Gpu* gpu, Bool* supported) noexcept {
    return services_supports(self, "IsSupportedManualVRAMTuning", gpu, Kind::Vram, supported);
}
ResultCode TW_ADLX_METHOD services_supports_fan(Services* self, adlx::Gpu* gpu, Bool* supported) noexcept {
    return services_supports(self, "IsSupportedManualFanTuning", gpu, Kind::Fan, supported);
}
ResultCode TW_ADLX_METHOD services_supports_power(Services* self, adlx::Gpu* gpu, Bool* supported) noexcept {
    return services_supports(self, "IsSupportedManualPowerTuning", gpu, Kind::Power, supported);
}

// The GPU argument is not looked at, so a null one gives kNotSupported too.
ResultCode TW_ADLX_METHOD services_auto(Services* self, adlx::Gpu*, adlx::Interface** out) noexcept {
    clear(out);
    return services_not_simulated(self);
}

ResultCode TW_ADLX_METHOD services_preset(Services* self, adlx::Gpu*, adlx::Interface** out) noexcept {
    clear(out);
    return services_not_simulated(self);
}

// The tuning object itself, handed out under its generic interface: asking
// it for the specific one gives the same object with a reference added.
template <class T>
ResultCode tuning_getter(Services* self, const char* name, adlx::Gpu* gpu, typename T::VtblPointer vtbl,
                         adlx::Interface** out) {
    clear(out);
    return services_call(self, name, Refusal::Early, gpu, [&](Call& call, Card& card) {
        // Both checks stand before make(): an object made without an out parameter to receive it
        // could not be released by anyone.
        if (out == nullptr) return adlx::kInvalidArgs;
        if (!available(card, T::kKind)) return adlx::kNotSupported;
        // Each call makes a new object whose one reference is the caller's. Two calls for one card
        // give two pointers that are released separately but act on the same entries.
        T* tuning = make<T>(call.library, vtbl);
        tuning->card_pnp = card.pnp;
        *out = reinterpret_cast<adlx::Interface*>(face_of(tuning));
        return adlx::kOk;
    });
}

ResultCode TW_ADLX_METHOD services_gfx(Services* self, adlx::Gpu* gpu, adlx::Interface** out) noexcept {
    return tuning_getter<GraphicsObject>(self, "GetManualGFXTuning", gpu, &kGraphicsVtbl, out);
}
ResultCode TW_ADLX_METHOD services_vram(Services* self, adlx::Gpu* gpu, adlx::Interface** out) noexcept {
    return tuning_getter<VramObject>(self, "GetManualVRAMTuning", gpu, &kVramVtbl, out);
}
ResultCode TW_ADLX_METHOD services_fan(Services* self, adlx::Gpu* gpu, adlx::Interface** out) noexcept {
    return tuning_getter<FanObject>(self, "GetManualFanTuning", gpu, &kFanVtbl, out);
}
ResultCode TW_ADLX_METHOD services_power(Services* self, adlx::Gpu* gpu, adlx::Interface** out) noexcept {
    return tuning_getter<PowerObject>(self, "GetManualPowerTuning", gpu, &kPowerVtbl, out);
}

const adlx::GpuTuningServicesVtbl kServicesVtbl = {
    .Acquire = &acquire<Services>,
    .Release = &release<Services>,
    .QueryInterface = &query_interface<Services>,
    .GetGPUTuningChangedHandling = &services_changed_handling,
    .IsAtFactory = &services_is_at_factory,
    .ResetToFactory = &services_reset_to_factory,
    .IsSupportedAutoTuning = &services_supports_auto,
    .IsSupportedPresetTuning = &services_supports_preset,
    .IsSupportedManualGFXTuning = &services_supports_gfx,
    .IsSupportedManualVRAMTuning = &services_supports_vram,
    .IsSupportedManualFanTuning = &services_supports_fan,
    .IsSupportedManualPowerTuning = &services_supports_power,
    .GetAutoTuning = &services_auto,
    .GetPresetTuning = &services_preset,
    .GetManualGFXTuning = &services_gfx,
    .GetManualVRAMTuning = &services_vram,
    .GetManualFanTuning = &services_fan,
    .GetManualPowerTuning = &services_power,
};

// ---- IADLXSystem ----

using System = adlx::System;

constexpr std::int32_t kHybridNone = 0;

ResultCode TW_ADLX_METHOD system_hybrid_type(System* self, std::int32_t* type) noexcept {
    return system_call(self, "GetHybridGraphicsType", [&](Call&) {
        if (type == nullptr) return adlx::kInvalidArgs;
        *type = kHybridNone;
        return adlx::kOk;
    });
}

// The AMD cards in scenario order, each with a new GPU object.
ResultCode TW_ADLX_METHOD system_gpus(System* self, adlx::GpuList** out) noexcept {
    // Since the GPU objects are new each time, two calls give different pointers for the same
    // card; its PNP text or unique id shows that it is the same one.
    clear(out);
    return system_call(self, "GetGPUs", [&](Call& call) {
        if (out == nullptr) return adlx::kInvalidArgs;
        GpuListObject* list = make<GpuListObject>(call.library, &kGpuListVtbl);
        const auto& cards = call.scenario.cards;
        // With no_adapters set, or without an AMD card, the answer is an empty list and kOk, not
        // an error.
        for (std::size_t i = 0; i < cards.size() && !call.scenario.no_adapters; ++i) {
            // The index runs over all cards, so a skipped one still takes up a position in the
            // driver path and unique id. The new GPU's reference goes to the list.
            if (is_amd(cards[i])) list->items.push_back(make_gpu(call.library, cards[i], i));
        }
        *out = face_of(list);
        return adlx::kOk;
    });
}

// The system has no extension interfaces here (IADLXSystem1, ...).
ResultCode TW_ADLX_METHOD system_query_interface(System* self, const WideChar* iid, void** out) noexcept {
    clear(out);
    // Two valid pointers give kUnknownInterface whatever the id, the base interface included.
    return system_call(self, nullptr, [&](Call&) {
        return (iid == nullptr || out == nullptr) ? adlx::kInvalidArgs : adlx::kUnknownInterface;
    });
}

// Displays, desktops, 3D settings, metrics, logging, memory size and I2C
// are not simulated.
ResultCode not_simulated(System* self) {
    // The system must be running for this answer; otherwise it is kTerminated, as with the
    // simulated methods.
    return system_call(self, nullptr, [](Call&) { return adlx::kNotSupported; });
}

// Fills several slots of the table below, which take the same arguments and differ in the
// interface they would give.
ResultCode TW_ADLX_METHOD system_not_simulated(System* self, adlx::Interface** out) noexcept {
    clear(out);
    return not_simulated(self);
}

ResultCode TW_ADLX_METHOD system_enable_log(System* self, std::int32_t, std::int32_t, void*, const WideChar*) noexcept {
    return not_simulated(self);
}

ResultCode TW_ADLX_METHOD system_tuning_services(System* self, Services** out) noexcept {
    clear(out);
    // As with GetGPUs, each call makes a new object that the caller has to release.
    return system_call(self, "GetGPUTuningServices", [&](Call& call) {
        if (out == nullptr) return adlx::kInvalidArgs;
        *out = face_of(make<ServicesObject>(call.library, &kServicesVtbl));
        return adlx::kOk;
    });
}

ResultCode TW_ADLX_METHOD system_total_ram(System* self, std::uint32_t*) noexcept {
    return not_simulated(self);
}

ResultCode TW_ADLX_METHOD system_i2c(System* self, adlx::Gpu*, adlx::Interface** out) noexcept {
    clear(out);
    return not_simulated(self);
}

// Has no Acquire or Release: the system belongs to its Library and is not counted, so it does not
// show in live_adlx_objects() either.
const adlx::SystemVtbl kSystemVtbl = {
    .GetHybridGraphicsType = &system_hybrid_type,
    .GetGPUs = &system_gpus,
    .QueryInterface = &system_query_interface,
    .GetDisplaysServices = &system_not_simulated,
    .GetDesktopsServices = &system_not_simulated,
    .GetGPUsChangedHandling = &system_not_simulated,
    .EnableLog = &system_enable_log,
    .Get3DSettingsServices = &system_not_simulated,
    .GetGPUTuningServices = &system_tuning_services,
    .GetPerformanceMonitoringServices = &system_not_simulated,
    .TotalSystemRAM = &system_total_ram,
    .GetI2C = &system_i2c,
};

const adlx::SystemVtbl* system_vtbl() {
    return &kSystemVtbl;
}

// The unique_ptr owns the object until it is registered; if emplace() throws, the object is freed
// and the wrapper answers kFail.
template <class T>
T* make(Library& library, typename T::VtblPointer vtbl) {
    auto object = std::make_unique<T>();
    object->vtbl = vtbl;
    object->kind = T::kKind;
    object->library = &library;
    object->generation = library.generation;
    // Must be set before the object is registered, as it is both the key used below and the one
    // drop() erases by.
    object->face = face_of(object.get());
    object->destroy = &destroy<T>;
    registry().objects.emplace(object->face, object.get());
    // From here on the reference count alone decides how long the object lives.
    return object.release();
}

// ---- exports ----

// The scenario of the library before it starts, for the exports' switches.
std::optional<Scenario> scenario_before_start(const Library& library) {
    // A path given to load_adlx() goes before the environment variable.
    const auto path = library.scenario_file ? library.scenario_file : environment_variable(kScenarioVariable);
    if (!path || path->empty()) return std::nullopt;
    // An unreadable file counts as no scenario. The exports then run with nothing forced, and it
    // is start() that reports the failure.
    auto scenario = load_scenario(*path);
    return scenario ? std::optional<Scenario>(std::move(*scenario)) : std::nullopt;
}

// The frame of the exports. They have no object to look up, so they act on the library loaded
// last, and they can be called whether or not its system is running.
template <class Body>
ResultCode export_call(const char* name, Body&& body) noexcept {
    try {
        std::lock_guard guard(simulation_lock());
        Library& library = current_library();
        const auto scenario = scenario_before_start(library);
        const auto forced = scenario ? forced_result(*scenario, name) : std::nullopt;
        // Returned before the body runs: with a failure forced for ADLXTerminate the system keeps
        // running and its objects stay valid.
        if (forced && !adlx::succeeded(*forced)) return *forced;
        const ResultCode code = body(library);
        // A forced success code comes in after the work is done, and does not hide a failure of
        // the body.
        return (code == adlx::kOk && forced) ? *forced : code;
    } catch (...) {
        return adlx::kFail;
    }
}

// The library accepts its own major version, up to its own full version.
bool compatible(std::uint64_t version) {
    // The top 16 bits are the major version: 0x0001000200000000 >> 48 is 1. The majors must be
    // equal, and the whole number may not be above the library's own, so an older minor version
    // passes and a newer one fails.
    return (version >> 48) == (kAdlxFullVersion >> 48) && version <= kAdlxFullVersion;
}

ResultCode start(const char* name, std::uint64_t version, System** system) noexcept {
    clear(system);
    return export_call(name, [&](Library& library) {
        if (system == nullptr) return adlx::kInvalidArgs;
        // A second start still gives the system pointer, but leaves the generation alone, so
        // objects in use stay valid. The version is not looked at in this case.
        if (library.running) {
            *system = &library.system;
            return adlx::kAlreadyInitialized;
        }
        const auto path = library.scenario_file ? library.scenario_file : environment_variable(kScenarioVariable);
        // Loaded just to see that the file is readable, as each call reads it again. An unusable
        // file is reported before a version that does not fit.
        if (!path || path->empty() || !load_scenario(*path)) return adlx::kFail;
        if (!compatible(version)) return adlx::kBadVersion;
        // Nothing of the library changes above this line, so a failed start leaves it as it was.
        // The path is fixed for this run: a change of the environment variable counts from the
        // next start on.
        library.scenario_path = *path;
        library.running = true;
        // Invalidates what is left of earlier starts; objects made from now on carry the new
        // number.
        ++library.generation;
        *system = &library.system;
        return adlx::kOk;
    });
}

}  // namespace

// Passing no path leaves the choice to the environment when the system starts.
void load_adlx(std::optional<std::string> path) {
    std::lock_guard guard(simulation_lock());
    add_library(std::move(path));
}

// Counts the objects of all loads and starts, items inside lists included: a fresh list of two
// GPUs counts 3, and 0 once it is released, provided the caller holds neither GPU.
int live_adlx_objects() {
    std::lock_guard guard(simulation_lock());
    return static_cast<int>(registry().objects.size());
}

ResultCode adlx_query_full_version(std::uint64_t* full_version) noexcept {
    // Needs no start: a caller can ask for the version first and pass it to ADLXInitialize.
    return export_call("ADLXQueryFullVersion", [&](Library&) {
        if (full_version == nullptr) return adlx::kInvalidArgs;
        *full_version = kAdlxFullVersion;
        return adlx::kOk;
    });
}

ResultCode adlx_query_version(const char** version) noexcept {
    clear(version);
    return export_call("ADLXQueryVersion", [&](Library&) {
        if (version == nullptr) return adlx::kInvalidArgs;
        *version = kAdlxVersionText;
        return adlx::kOk;
    });
}

ResultCode adlx_initialize(std::uint64_t version, System** system) noexcept {
    return start("ADLXInitialize", version, system);
}

ResultCode adlx_initialize_with_incompatible_driver(std::uint64_t version, System** system) noexcept {
    return start("ADLXInitializeWithIncompatibleDriver", version, system);
}

// Objects still held are orphaned: from now on they answer ADLX_TERMINATED.
ResultCode adlx_terminate() noexcept {
    return export_call("ADLXTerminate", [&](Library& library) {
        // A second call without a start in between ends here.
        if (!library.running) return adlx::kTerminated;
        // The system stops even when orphans are found, so kOrphanObjects reports a finished
        // shutdown and not a refused one.
        library.running = false;
        const bool orphans = std::any_of(registry().objects.begin(), registry().objects.end(), [&](const auto& entry) {
            // Objects of an earlier start or another load are not counted as orphans of this one.
            return entry.second->library == &library && entry.second->generation == library.generation;
        });
        // Orphans are not freed here. The caller can still release them, as Release does not ask
        // whether the system runs.
        return orphans ? adlx::kOrphanObjects : adlx::kOk;
    });
}

// The pointer comes back without its type, so a caller has to cast it to the exact signature of
// the export.
void* adlx_function(std::string_view name) {
    struct Export {
        std::string_view name;
        void* function;
    };
    static const Export kExports[] = {
        {"ADLXQueryFullVersion", reinterpret_cast<void*>(&adlx_query_full_version)},
        {"ADLXQueryVersion", reinterpret_cast<void*>(&adlx_query_version)},
        {"ADLXInitialize", reinterpret_cast<void*>(&adlx_initialize)},
        {"ADLXInitializeWithIncompatibleDriver", reinterpret_cast<void*>(&adlx_initialize_with_incompatible_driver)},
        {"ADLXTerminate", reinterpret_cast<void*>(&adlx_terminate)},
    };
    // Names must match in full, upper and lower case included.
    for (const Export& entry : kExports) {
        if (entry.name == name) return entry.function;
    }
    return nullptr;
}

}  // namespace tw::adl_sim
