// The VST3 module interface as the plugin and our test host see it, declared here from the
// format's published binary facts: the interfaces' method tables in their published slot order,
// their 16-byte identifiers, the result codes and the structures passed across them.
//
// Calling convention: every method is stdcall on 32-bit Windows (callee pops, `this` on the
// stack like any argument, so the tables match a COM object's); x86_64 and Linux have one
// convention. Structures use natural alignment on every platform the module is built for
// (x86_64 Linux, x86_64 Windows and i686 Windows, where 64-bit members align to 8), checked by
// the static_asserts at the end. Strings of the interface are UTF-16 (char16_t), 128 units with
// the terminator.
//
// Identifiers: the four 32-bit words of an identifier are laid out as a Windows GUID on Windows
// (first word and the two halves of the second little-endian, the last two words big-endian)
// and as four big-endian words elsewhere, as hosts on each platform compare them byte by byte.
//
// Threads: whatever each method's comment in its implementation says; this header holds no code
// that runs.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
// The attribute is part of a method's type on this target, so an implementation has to repeat the
// macro on its overrides. A mismatch would leave the stack unbalanced after a call.
#define VANDRA_VST3_CALL __attribute__((stdcall))
#else
#define VANDRA_VST3_CALL
#endif

#if defined(_WIN32)
// C linkage keeps the C++ parameter types out of the exported name, so that a host can look it up
// by a fixed string.
#define VANDRA_VST3_EXPORT extern "C" __declspec(dllexport)
#else
// The visibility attribute keeps the symbol exported even when the module is built with hidden
// visibility as the default.
#define VANDRA_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char*;
using TUID = char[16];
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using TQuarterNotes = double;

// Result codes: COM's HRESULT values on Windows, small numbers elsewhere.
#if defined(_WIN32)
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
constexpr tresult kResultOk = 0;
// Success and "true" are both zero, so a result must be compared with a named code; used directly
// as a condition it reads the wrong way round.
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
// The constant exceeds the largest int32, and the cast turns it into the negative number with the
// same 32 bits. kResultFalse is positive and thus not a failure by the sign test used for
// HRESULTs.
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
// From here on the failure codes are positive, unlike on Windows. A check such as "result < 0"
// would catch only kNoInterface on this branch, so portable code compares with the names.
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte identifier (an interface's or a class's) built from its four published words.
struct Uid {
    // Plain char, as in TUID, so that bytes can be passed wherever a const TUID parameter is
    // expected.
    char bytes[16];
};

// Being constexpr, it lets each interface hold its identifier as a compile-time constant, with no
// initialisation order to care about when the module is loaded.
constexpr Uid MakeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    // Picks one byte of a word; shift is the distance of that byte from the low end.
    auto b = [](uint32 v, int shift) { return static_cast<char>(static_cast<uint8>((v >> shift) & 0xFF)); };
#if defined(_WIN32)
    // For IBStream the first word 0xC3BF6EA2 becomes A2 6E BF C3, and the second, 0x30994752,
    // becomes 99 30 52 47: each half keeps its place but is swapped within itself.
    return Uid{{b(l1, 0), b(l1, 8), b(l1, 16), b(l1, 24), b(l2, 16), b(l2, 24), b(l2, 0), b(l2, 8),
                b(l3, 24), b(l3, 16), b(l3, 8), b(l3, 0), b(l4, 24), b(l4, 16), b(l4, 8), b(l4, 0)}};
#else
    // Here the same two words come out as written: C3 BF 6E A2 30 99 47 52.
    return Uid{{b(l1, 24), b(l1, 16), b(l1, 8), b(l1, 0), b(l2, 24), b(l2, 16), b(l2, 8), b(l2, 0),
                b(l3, 24), b(l3, 16), b(l3, 8), b(l3, 0), b(l4, 24), b(l4, 16), b(l4, 8), b(l4, 0)}};
#endif
}

// True when the 16 bytes at a and b are the same identifier.
inline bool SameUid(const char* a, const char* b) {
    // A null on either side never matches, not even another null.
    if (a == nullptr || b == nullptr) return false;
    // All 16 positions count, because an identifier may contain zero bytes; a string comparison
    // would stop at the first one.
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
inline bool SameUid(const char* a, const Uid& b) { return SameUid(a, b.bytes); }

// ---- Base interfaces ----

class FUnknown {
public:
    // A static member takes no room in the object or its method table. Each derived interface
    // declares its own iid, which hides this one. The value is IUnknown's, and since its first two
    // words are zero its bytes are the same on every platform.
    static constexpr Uid iid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    // On success the caller receives a reference of its own and has to release it. As obj is a
    // void pointer, an object with several interface bases must convert to the requested base
    // before storing; the plain object address may point to another interface's table.
    virtual tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VANDRA_VST3_CALL addRef() = 0;
    // There is deliberately no virtual destructor in these interfaces: it would occupy slots of
    // the table and shift the methods that follow. An object is therefore ended through release,
    // not by delete on an interface pointer.
    virtual uint32 VANDRA_VST3_CALL release() = 0;
};

// Seek modes of IBStream::seek.
enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    // The number of bytes obtained comes back apart from the result code, so a reader should check
    // it against numBytes before using the buffer.
    virtual tresult VANDRA_VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    // The buffer is not declared const although it is the source; writing constant data needs a
    // const_cast at the call.
    virtual tresult VANDRA_VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    // pos is signed, since offsets from the current place or from the end can be negative.
    virtual tresult VANDRA_VST3_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VANDRA_VST3_CALL tell(int64* pos) = 0;
};

class IPluginBase : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    // Comes before other use of the object and is paired with terminate. An implementation that
    // keeps context beyond the call needs its own reference and gives it back in terminate.
    virtual tresult VANDRA_VST3_CALL initialize(FUnknown* context) = 0;
    virtual tresult VANDRA_VST3_CALL terminate() = 0;
};

// ---- Factory ----

struct PFactoryInfo {
    // Bit 2 is left out, so the values cannot be renumbered in sequence. Nesting the enum keeps
    // kNoFlags apart from the one in ParameterInfo.
    enum FactoryFlags : int32 { kNoFlags = 0, kClassesDiscardable = 1 << 0, kLicenseCheck = 1 << 1,
                                kComponentNonDiscardable = 1 << 3, kUnicode = 1 << 4 };
    // The terminator must fit as well, which leaves 63 characters here; longer text has to be cut
    // when it is copied in.
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

constexpr int32 kManyInstances = 0x7FFFFFFF;  // PClassInfo::cardinality

struct PClassInfo {
    // Raw identifier bytes, to be copied with a fixed length of 16 and not as a string.
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

// Begins with the same four members at the same offsets as PClassInfo; the 8-bit name keeps
// classFlags at 116.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    // Several entries are joined by '|' within this one string.
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only name, vendor, version and sdkVersion become UTF-16. category and subCategories stay 8-bit,
// so a filler that treats all the strings alike would corrupt two of them.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char category[32];
    char16 name[64];
    uint32 classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// Class categories and flags of the audio module classes.
constexpr const char* kVstAudioEffectClass = "Audio Module Class";
// Hosts compare the category as text, so the spelling and capitals must stay exactly as they are.
constexpr const char* kVstComponentControllerClass = "Component Controller Class";
// kDistributable promises that component and controller can live in different processes. A class
// that sets it may not share pointers or globals between the two; they talk through
// IConnectionPoint messages and state streams.
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

class IPluginFactory : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    virtual tresult VANDRA_VST3_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VANDRA_VST3_CALL countClasses() = 0;
    virtual tresult VANDRA_VST3_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid have a string type but point to 16 raw bytes without a terminator, so compare
    // them with SameUid and never with strcmp. A successful call hands the caller one reference.
    virtual tresult VANDRA_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Single inheritance puts the new method's slot after those of IPluginFactory, so one pointer
// serves a host that knows only the older interface. The same holds for the next extension.
class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr Uid iid = MakeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    virtual tresult VANDRA_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr Uid iid = MakeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    virtual tresult VANDRA_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VANDRA_VST3_CALL setHostContext(FUnknown* context) = 0;
};

// The module's one exported entry (besides the platform's load and unload calls).
using GetFactoryProc = IPluginFactory* (VANDRA_VST3_CALL*)();

// ---- Component ----

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// The interface passes these values as plain int32 aliases. The enums only give them names, and a
// method can receive numbers outside them.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

// For an event bus channelCount means MIDI channels, not audio channels.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
public:
    static constexpr Uid iid = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    // An array parameter is really a pointer, so sizeof(classId) inside an implementation gives
    // the pointer's size. Copy 16 bytes explicitly.
    virtual tresult VANDRA_VST3_CALL getControllerClassId(TUID classId) = 0;
    virtual tresult VANDRA_VST3_CALL setIoMode(IoMode mode) = 0;
    virtual int32 VANDRA_VST3_CALL getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VANDRA_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult VANDRA_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VANDRA_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // Switches the component on or off as a whole and so frames the processing calls of
    // IAudioProcessor.
    virtual tresult VANDRA_VST3_CALL setActive(TBool state) = 0;
    // Has to read back what getState wrote, in the same order. An object that also implements
    // IEditController meets methods there with the same names and signatures: a single override
    // would then serve both interfaces.
    virtual tresult VANDRA_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VANDRA_VST3_CALL getState(IBStream* state) = 0;
};

// ---- Processing ----

constexpr SpeakerArrangement kSpeakerL = 1 << 0;
constexpr SpeakerArrangement kSpeakerR = 1 << 1;
// One bit per speaker, so the number of set bits is the number of channels: 1 | 2 = 3 stands for
// two.
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
// These are codes, not sizes in bits or bytes.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
constexpr uint32 kNoTail = 0;
// The largest uint32 acts as a marker; adding to a tail length without testing for it first would
// wrap around.
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// Three int32 members end at 12, and the double then starts at 16 after four bytes of padding.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // An upper limit for later blocks, suited to sizing buffers in advance; a block may well be
    // shorter.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, starting with bit 0 for channel 0.
    uint64 silenceFlags;
    // Nothing in this struct tells which member is valid: symbolicSampleSize in the ProcessData
    // around it decides.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    // Is -1 when the host gives the note no identifier; channel and pitch then have to identify
    // it.
    int32 noteId;
};

// The order differs from NoteOnEvent: velocity comes straight after pitch and tuning is last.
// Reading a note-off through the noteOn member of the union would take velocity for tuning.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent {
    uint32 size;
    uint32 type;
    // Only the address is stored, so a copied event still refers to the sender's bytes. Whoever
    // keeps the event for longer must copy the data too.
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    uint32 typeId;
    int32 noteId;
    double value;
};

// On 64-bit targets this is the largest member of the event union: 12 bytes, 4 of padding and an
// 8-byte pointer make 24.
struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent {
    // Unsigned, so the numbers 128 and 129 of ControllerNumbers fit, which an int8 could not hold.
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// type tells which union member is filled and must be checked before one is read; events of an
// unknown type can be skipped as a whole.
struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };
    int32 busIndex;
    // Counted in samples from the start of the current block.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695F44);
    virtual int32 VANDRA_VST3_CALL getEventCount() = 0;
    // The caller provides the Event to be filled; valid indexes run from 0 to getEventCount() - 1.
    virtual tresult VANDRA_VST3_CALL getEvent(int32 index, Event& e) = 0;
    virtual tresult VANDRA_VST3_CALL addEvent(Event& e) = 0;
};

// The changes of one parameter within one block, each point being a sample offset and a normalized
// value. The last point is the value the parameter has when the block ends.
class IParamValueQueue : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
    virtual ParamID VANDRA_VST3_CALL getParameterId() = 0;
    virtual int32 VANDRA_VST3_CALL getPointCount() = 0;
    virtual tresult VANDRA_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VANDRA_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
    virtual int32 VANDRA_VST3_CALL getParameterCount() = 0;
    // index counts the parameters that changed in this block and is not a ParamID; the queue
    // itself tells which parameter it belongs to.
    virtual IParamValueQueue* VANDRA_VST3_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VANDRA_VST3_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

struct ProcessContext;  // transport state: read by nothing here, only passed along

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0 when a host only wants to deliver parameter changes. The changes still have to be
    // applied then, and the audio buffers may be missing.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // This pointer, like the other change and event lists, can be null when there is nothing to
    // pass, so test it before use.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Not derived from IComponent: a host holding the component reaches this interface through
// queryInterface.
class IAudioProcessor : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    virtual tresult VANDRA_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                        SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VANDRA_VST3_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    // Answers with a tresult, so yes is kResultTrue, which is 0.
    virtual tresult VANDRA_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VANDRA_VST3_CALL getLatencySamples() = 0;
    // Called while the component is inactive. The usual order is setupProcessing, setActive(1),
    // setProcessing(1), then process, with the last two switches undone in reverse.
    virtual tresult VANDRA_VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VANDRA_VST3_CALL setProcessing(TBool state) = 0;
    // Runs on the host's audio thread in realtime mode, so an implementation should not allocate,
    // lock or touch files here.
    virtual tresult VANDRA_VST3_CALL process(ProcessData& data) = 0;
    virtual uint32 VANDRA_VST3_CALL getTailSamples() = 0;
};

// ---- Messages between component and controller ----

class IAttributeList : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
    using AttrID = const char*;
    virtual tresult VANDRA_VST3_CALL setInt(AttrID id, int64 value) = 0;
    virtual tresult VANDRA_VST3_CALL getInt(AttrID id, int64& value) = 0;
    virtual tresult VANDRA_VST3_CALL setFloat(AttrID id, double value) = 0;
    virtual tresult VANDRA_VST3_CALL getFloat(AttrID id, double& value) = 0;
    virtual tresult VANDRA_VST3_CALL setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes, not UTF-16 units: a String128 is passed with 256.
    virtual tresult VANDRA_VST3_CALL getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult VANDRA_VST3_CALL setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out an address instead of filling a buffer, so copy the bytes while the attribute list
    // is still alive.
    virtual tresult VANDRA_VST3_CALL getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
    virtual FIDString VANDRA_VST3_CALL getMessageID() = 0;
    virtual void VANDRA_VST3_CALL setMessageID(FIDString id) = 0;
    virtual IAttributeList* VANDRA_VST3_CALL getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
    // other may be a proxy placed by the host between the two sides, so do not cast it to the
    // plugin's own class.
    virtual tresult VANDRA_VST3_CALL connect(IConnectionPoint* other) = 0;
    virtual tresult VANDRA_VST3_CALL disconnect(IConnectionPoint* other) = 0;
    virtual tresult VANDRA_VST3_CALL notify(IMessage* message) = 0;
};

// ---- Controller ----

struct ParameterInfo {
    // The bits jump from 4 to 15, so the last two flags do not continue the sequence.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    // Projects and automation refer to this number, so it must stay the same between versions even
    // if the parameter's index moves.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Number of steps, one less than the number of states: 0 means continuous, 1 a switch, and 3
    // gives the four values 0, 1/3, 2/3 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

constexpr UnitID kRootUnitId = 0;

// Single bits, so several reasons can be joined with | in one restartComponent call.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
};

class IComponentHandler : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    // An edit from the user interface is framed: beginEdit, any number of performEdit calls, then
    // endEdit, all with the same id. The host uses the frame to record one gesture.
    virtual tresult VANDRA_VST3_CALL beginEdit(ParamID id) = 0;
    virtual tresult VANDRA_VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VANDRA_VST3_CALL endEdit(ParamID id) = 0;
    virtual tresult VANDRA_VST3_CALL restartComponent(int32 flags) = 0;
};

// The host's extra calls: a project changed in ways no parameter shows (a kit loaded in the editor).
class IComponentHandler2 : public FUnknown {
public:
    // Derived from FUnknown and not from IComponentHandler, so it must be asked for with
    // queryInterface, and a host may not have it.
    static constexpr Uid iid = MakeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
    virtual tresult VANDRA_VST3_CALL setDirty(TBool state) = 0;
    virtual tresult VANDRA_VST3_CALL requestOpenEditor(FIDString name) = 0;
    // Needs a matching finishGroupEdit.
    virtual tresult VANDRA_VST3_CALL startGroupEdit() = 0;
    virtual tresult VANDRA_VST3_CALL finishGroupEdit() = 0;
};

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// Compare the type by its characters; the host passes its own copy of the string, so the addresses
// differ.
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kEditorViewName = "editor";  // createView's name for the main editor

// Declared ahead because IPlugView and IPlugFrame name each other.
class IPlugFrame;

class IPlugView : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
    virtual tresult VANDRA_VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    // parent is an untyped handle whose meaning depends on type; for kPlatformTypeHWND it is the
    // window that is to hold the view's own.
    virtual tresult VANDRA_VST3_CALL attached(void* parent, FIDString type) = 0;
    // Counterpart of attached: the view has to give up its window here, while the parent still
    // exists.
    virtual tresult VANDRA_VST3_CALL removed() = 0;
    virtual tresult VANDRA_VST3_CALL onWheel(float distance) = 0;
    virtual tresult VANDRA_VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VANDRA_VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VANDRA_VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult VANDRA_VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VANDRA_VST3_CALL onFocus(TBool state) = 0;
    virtual tresult VANDRA_VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult VANDRA_VST3_CALL canResize() = 0;
    // The view may change rect in place to the nearest size it can take.
    virtual tresult VANDRA_VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
    // The host answers by calling the view's onSize, possibly before this call returns, so the
    // view must be ready for that.
    virtual tresult VANDRA_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IEditController : public IPluginBase {
public:
    static constexpr Uid iid = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
    // The stream holds what the component's getState wrote, not the controller's own data, so the
    // controller has to understand that format to bring its values in line.
    virtual tresult VANDRA_VST3_CALL setComponentState(IBStream* state) = 0;
    virtual tresult VANDRA_VST3_CALL setState(IBStream* state) = 0;
    virtual tresult VANDRA_VST3_CALL getState(IBStream* state) = 0;
    virtual int32 VANDRA_VST3_CALL getParameterCount() = 0;
    // paramIndex only enumerates the parameters from 0 to getParameterCount() - 1; the methods
    // below take the id found in info.
    virtual tresult VANDRA_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // string is a caller's buffer of 128 units, terminator included, although the parameter is
    // only a pointer here.
    virtual tresult VANDRA_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult VANDRA_VST3_CALL getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue VANDRA_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VANDRA_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VANDRA_VST3_CALL getParamNormalized(ParamID id) = 0;
    // Brings the controller up to date with a value the host already knows. Reporting it back
    // through performEdit would turn it into a new user edit.
    virtual tresult VANDRA_VST3_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VANDRA_VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns the returned reference; null says that no view of that name exists.
    virtual IPlugView* VANDRA_VST3_CALL createView(FIDString name) = 0;
};

// MIDI controllers reach an instrument only as parameters: the host asks the controller which
// parameter a controller number of a channel moves and sends its value (controller value / 127)
// as a parameter change.
using CtrlNumber = int16;
// Ordinary controllers take 0 to 127, so these two follow directly after them.
enum ControllerNumbers : CtrlNumber { kAfterTouch = 128, kPitchBend = 129 };

class IMidiMapping : public FUnknown {
public:
    static constexpr Uid iid = MakeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7AB2EA7C);
    // id is meaningful only when the call succeeds; a controller without a parameter is reported
    // by kResultFalse.
    virtual tresult VANDRA_VST3_CALL getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                                 ParamID& id) = 0;
};

// ---- Layout checks (the same numbers hold on x86_64 and i686 Windows unless pointers show) ----

constexpr std::size_t kPointer = sizeof(void*);
static_assert(sizeof(Uid) == 16 && sizeof(TUID) == 16, "identifiers are 16 bytes");
static_assert(sizeof(char16) == 2 && sizeof(String128) == 256, "UTF-16 strings of 128 units");
// 64 + 256 + 128 = 448, then the four bytes of flags.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "factory info layout");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52, "class info layout");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, sdkVersion) == 376,
              "class info 2 layout");
// The 64 UTF-16 units of name take 128 bytes, which moves classFlags from 116 to 180.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, sdkVersion) == 568,
              "unicode class info layout");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268,
              "bus info layout");
static_assert(sizeof(RoutingInfo) == 12, "routing info layout");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "process setup layout");
// With 4-byte pointers the members end at 20, and the 8-byte alignment rounds the size up to 24.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "audio bus buffers: the 64-bit flags align to 8 on every target");
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16, "note event layout");
// With 4-byte pointers the largest member is NoteOnEvent with 20 bytes; the double in the union
// raises that to 24.
static_assert(sizeof(Event) == 48 && offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 &&
                  offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24,
              "event layout: the union starts at 24 and takes 24 bytes on every target");
// Five int32 members end at 20. Eight-byte pointers start at 24, and seven of them give 80;
// four-byte pointers follow at once and give 48.
static_assert(offsetof(ProcessData, inputs) == (kPointer == 8 ? 24 : 20) &&
                  sizeof(ProcessData) == (kPointer == 8 ? 80 : 48),
              "process data layout");
// 4 + 3 x 256 = 772 for stepCount, and 776 is already a multiple of 8, so no padding appears
// before the double.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
                  offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788,
              "parameter info layout");
static_assert(sizeof(ViewRect) == 16, "view rectangle layout");

}  // namespace vst3
