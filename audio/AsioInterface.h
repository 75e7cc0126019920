// The ASIO driver interface as a host sees it: the driver object's table of methods in its
// published slot order, the structures passed across it with the driver ABI's 4-byte packing,
// the sample type numbers and the host's callbacks (plain functions: the ABI gives them no
// context pointer, so the host finds its state through a process-wide pointer).
//
// Calling conventions: the three base COM methods are stdcall; the driver's own methods are
// ordinary C++ virtual methods, which on 32-bit Windows means thiscall (`this` in ECX, arguments
// on the stack, callee pops) - exactly what mingw's i686 compiler gives virtual member
// functions. On x86_64 there is only one convention. "long" in the ABI is 32 bits on Windows
// whatever the target, so the declarations use std::int32_t, and the same layout holds natively
// (where the portable helpers are tested).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define VANDRA_COM_CALL __attribute__((stdcall))
#else
#define VANDRA_COM_CALL
#endif

using AsioBool = std::int32_t;
using AsioError = std::int32_t;
using AsioSampleType = std::int32_t;
using AsioSampleRate = double;

constexpr AsioError kAsioOk = 0;
constexpr AsioError kAsioSuccess = 0x3f4847a0;  // answer of outputReady and future when supported
constexpr AsioError kAsioNotPresent = -1000;

// Driver answers are errors unless they are one of the two success values.
constexpr bool AsioSucceeded(AsioError error) { return error == kAsioOk || error == kAsioSuccess; }

enum AsioSampleTypeNumber : AsioSampleType {
    kAsioInt16Msb = 0,
    kAsioInt24Msb = 1,
    kAsioInt32Msb = 2,
    kAsioFloat32Msb = 3,
    kAsioFloat64Msb = 4,
    kAsioInt32Msb16 = 8,
    kAsioInt32Msb18 = 9,
    kAsioInt32Msb20 = 10,
    kAsioInt32Msb24 = 11,
    kAsioInt16Lsb = 16,
    kAsioInt24Lsb = 17,
    kAsioInt32Lsb = 18,
    kAsioFloat32Lsb = 19,
    kAsioFloat64Lsb = 20,
    kAsioInt32Lsb16 = 24,
    kAsioInt32Lsb18 = 25,
    kAsioInt32Lsb20 = 26,
    kAsioInt32Lsb24 = 27,
};

// asioMessage selectors.
enum AsioMessageSelector : std::int32_t {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
};

// Time-info flags the host sets when getSamplePosition answered.
constexpr std::uint32_t kAsioSystemTimeValid = 1;
constexpr std::uint32_t kAsioSamplePositionValid = 2;

#pragma pack(push, 4)

// 64-bit counts as two 32-bit halves, high first.
struct AsioWide {
    std::uint32_t hi;
    std::uint32_t lo;
};

struct AsioTimeInfo {
    double speed;
    AsioWide systemTime;
    AsioWide samplePosition;
    AsioSampleRate sampleRate;
    std::uint32_t flags;
    char reserved[12];
};

struct AsioTimeCode {
    double speed;
    AsioWide timeCodeSamples;
    std::uint32_t flags;
    char future[64];
};

struct AsioTime {
    std::int32_t reserved[4];
    AsioTimeInfo timeInfo;
    AsioTimeCode timeCode;
};

struct AsioBufferInfo {
    AsioBool isInput;
    std::int32_t channelNum;
    void* buffers[2];  // the driver's two halves, filled by createBuffers
};

struct AsioChannelInfo {
    std::int32_t channel;
    AsioBool isInput;
    AsioBool isActive;
    std::int32_t channelGroup;
    AsioSampleType type;
    char name[32];
};

struct AsioCallbacks {
    void (*bufferSwitch)(std::int32_t doubleBufferIndex, AsioBool directProcess);
    void (*sampleRateDidChange)(AsioSampleRate rate);
    std::int32_t (*asioMessage)(std::int32_t selector, std::int32_t value, void* message, double* opt);
    AsioTime* (*bufferSwitchTimeInfo)(AsioTime* params, std::int32_t doubleBufferIndex, AsioBool directProcess);
};

struct AsioClockSource {
    std::int32_t index;
    std::int32_t associatedChannel;
    std::int32_t associatedGroup;
    AsioBool isCurrentSource;
    char name[32];
};

#pragma pack(pop)

static_assert(sizeof(AsioWide) == 8, "two 32-bit halves");
static_assert(sizeof(AsioTimeInfo) == 48 && offsetof(AsioTimeInfo, flags) == 32, "time info layout");
static_assert(sizeof(AsioTimeCode) == 84 && offsetof(AsioTimeCode, flags) == 16, "time code layout, packed to 4");
static_assert(sizeof(AsioTime) == 148 && offsetof(AsioTime, timeInfo) == 16 && offsetof(AsioTime, timeCode) == 64,
              "time record layout");
static_assert(offsetof(AsioBufferInfo, buffers) == 8 && sizeof(AsioBufferInfo) == 8 + 2 * sizeof(void*),
              "buffer info: 16 bytes on 32-bit, 24 on 64-bit");
static_assert(sizeof(AsioChannelInfo) == 52 && offsetof(AsioChannelInfo, type) == 16 &&
                  offsetof(AsioChannelInfo, name) == 20,
              "channel info layout");
static_assert(sizeof(AsioCallbacks) == 4 * sizeof(void*) && offsetof(AsioCallbacks, bufferSwitchTimeInfo) == 3 * sizeof(void*),
              "callbacks: four function pointers");
static_assert(sizeof(AsioClockSource) == 48, "clock source layout");

// The driver object. Slot numbers are the positions in its table of methods; the host calls
// the ones it needs and never relies on the others beyond their place. No destructor is
// declared: a virtual one would take slots, and the object is ended by Release.
class AsioDriver {
public:
    /* 0 */ virtual std::int32_t VANDRA_COM_CALL QueryInterface(const void* iid, void** object) = 0;
    /* 1 */ virtual std::uint32_t VANDRA_COM_CALL AddRef() = 0;
    /* 2 */ virtual std::uint32_t VANDRA_COM_CALL Release() = 0;
    /* 3 */ virtual AsioBool init(void* systemHandle) = 0;
    /* 4 */ virtual void getDriverName(char* name) = 0;  // up to 32 bytes
    /* 5 */ virtual std::int32_t getDriverVersion() = 0;
    /* 6 */ virtual void getErrorMessage(char* text) = 0;  // up to 124 bytes
    /* 7 */ virtual AsioError start() = 0;
    /* 8 */ virtual AsioError stop() = 0;
    /* 9 */ virtual AsioError getChannels(std::int32_t* inputs, std::int32_t* outputs) = 0;
    /* 10 */ virtual AsioError getLatencies(std::int32_t* input, std::int32_t* output) = 0;
    /* 11 */ virtual AsioError getBufferSize(std::int32_t* minimum, std::int32_t* maximum, std::int32_t* preferred,
                                             std::int32_t* granularity) = 0;
    /* 12 */ virtual AsioError canSampleRate(AsioSampleRate rate) = 0;
    /* 13 */ virtual AsioError getSampleRate(AsioSampleRate* rate) = 0;
    /* 14 */ virtual AsioError setSampleRate(AsioSampleRate rate) = 0;
    /* 15 */ virtual AsioError getClockSources(AsioClockSource* clocks, std::int32_t* count) = 0;
    /* 16 */ virtual AsioError setClockSource(std::int32_t reference) = 0;
    /* 17 */ virtual AsioError getSamplePosition(AsioWide* position, AsioWide* timeStamp) = 0;
    /* 18 */ virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
    /* 19 */ virtual AsioError createBuffers(AsioBufferInfo* infos, std::int32_t count, std::int32_t frames,
                                             AsioCallbacks* callbacks) = 0;
    /* 20 */ virtual AsioError disposeBuffers() = 0;
    /* 21 */ virtual AsioError controlPanel() = 0;
    /* 22 */ virtual AsioError future(std::int32_t selector, void* option) = 0;
    /* 23 */ virtual AsioError outputReady() = 0;

protected:
    ~AsioDriver() = default;
};
