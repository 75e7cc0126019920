// A driver for the ASIO host's tests: a COM in-process server whose object answers the driver
// interface from its own table of functions in the published slot order (deliberately not the
// host's header, so that a host calling the wrong slot fails the tests). What it reports and
// where it fails is read at creation from the environment variable VANDRA_TEST_ASIO, a list of
// key=value pairs separated by ';':
//   name, version, in, out, types (one sample type per output, the last repeated),
//   min, max, pref, gran, rate, acceptrate (0: setSampleRate refuses), latin, latout,
//   fail (init, channels, buffersize, rate, create, channelinfo, latencies, start),
//   switches (buffer switches after start, default 40), interval (ms between them, default 1),
//   reset (ask for a reset after that many switches), late (1: one more switch after stop),
//   outputready (1: supported), data (file prefix: every output channel's filled halves are
//   appended to "<data>.ch<k>"), log (file that gets one line per call).
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if defined(__i386__)
// On 32-bit x86 a C++ method gets its object in a register, while COM methods get it on the stack.
// With these attributes plain functions taking the object as first parameter can stand in the
// table. 64-bit Windows has one convention for both, so there the macros are empty.
#define DRIVER_METHOD __attribute__((thiscall))
#define COM_METHOD __attribute__((stdcall))
#else
#define DRIVER_METHOD
#define COM_METHOD
#endif

namespace {

// The callbacks record the host hands to createBuffers: four plain function pointers.
struct HostCallbacks {
    void (*bufferSwitch)(long index, long direct);
    void (*sampleRateDidChange)(double rate);
    long (*message)(long selector, long value, void* data, double* opt);
    void* (*bufferSwitchTimeInfo)(void* time, long index, long direct);
};
// One buffer info as the driver receives it: input flag, channel, two buffer addresses.
struct BufferInfo {
    // The host fills in isInput and channel; CreateBuffers writes the two addresses back into the
    // host's own array.
    long isInput;
    long channel;
    void* buffers[2];
};
// The host sets channel and isInput to say which channel it asks about; GetChannelInfo fills in
// the rest.
struct ChannelInfo {
    long channel;
    long isInput;
    long isActive;
    long group;
    long type;
    char name[32];
};

// Splits each pair at its first '=', so a value may itself contain one. Pieces without '=' are
// dropped, and of two pairs with the same key the later wins. "out=4;fail=start" gives out -> "4"
// and fail -> "start".
std::map<std::string, std::string> ReadConfig() {
    std::map<std::string, std::string> config;
    char text[4096] = {};
    if (!GetEnvironmentVariableA("VANDRA_TEST_ASIO", text, sizeof text)) return config;
    std::string all(text);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        const std::string pair = all.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos) config[pair.substr(0, equals)] = pair.substr(equals + 1);
        // After the last pair end is all.size(), so start becomes one more than that and the loop
        // ends.
        start = end + 1;
    }
    return config;
}

// Bytes of one sample; a type not listed counts as 4. The result sizes the buffers, the data file
// blocks and the late switch check, so all three agree on where a half ends.
int SampleBytes(long type) {
    switch (type) {
    case 0: case 16: return 2;
    case 1: case 17: return 3;
    case 4: case 20: return 8;
    default: return 4;
    }
}

void AppendToFile(const std::string& path, const void* data, DWORD bytes) {
    if (path.empty()) return;
    // Append access puts each write at the end of the file, and the sharing flags let a test read
    // it meanwhile. Opening and closing for every call leaves no handle behind between calls. A
    // file that cannot be opened is passed over silently.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, data, bytes, &written, nullptr);
    CloseHandle(file);
}

std::string g_logPath;  // of the driver object last created, for TestAsioNote
CRITICAL_SECTION g_logLock;
// Constructed while the library loads, so the lock is ready before the first driver call can log.
struct LogLockInit {
    LogLockInit() { InitializeCriticalSection(&g_logLock); }
} g_logLockInit;

// The host's calls and the switch threads log at the same time; the lock keeps each line whole and
// the lines in one order. Without a log path nothing is written.
void Log(const std::string& line) {
    EnterCriticalSection(&g_logLock);
    const std::string text = line + "\n";
    AppendToFile(g_logPath, text.data(), static_cast<DWORD>(text.size()));
    LeaveCriticalSection(&g_logLock);
}

struct Driver;
// Laid out as the method table of a C++ object: the three COM methods first, then the driver's
// own. The host calls by position, so moving or inserting an entry shifts every later call to the
// wrong function.
struct DriverTable {
    long(COM_METHOD* QueryInterface)(Driver*, const IID*, void**);
    unsigned long(COM_METHOD* AddRef)(Driver*);
    unsigned long(COM_METHOD* Release)(Driver*);
    long(DRIVER_METHOD* init)(Driver*, void*);
    void(DRIVER_METHOD* getDriverName)(Driver*, char*);
    long(DRIVER_METHOD* getDriverVersion)(Driver*);
    void(DRIVER_METHOD* getErrorMessage)(Driver*, char*);
    long(DRIVER_METHOD* start)(Driver*);
    long(DRIVER_METHOD* stop)(Driver*);
    long(DRIVER_METHOD* getChannels)(Driver*, long*, long*);
    long(DRIVER_METHOD* getLatencies)(Driver*, long*, long*);
    long(DRIVER_METHOD* getBufferSize)(Driver*, long*, long*, long*, long*);
    long(DRIVER_METHOD* canSampleRate)(Driver*, double);
    long(DRIVER_METHOD* getSampleRate)(Driver*, double*);
    long(DRIVER_METHOD* setSampleRate)(Driver*, double);
    long(DRIVER_METHOD* getClockSources)(Driver*, void*, long*);
    long(DRIVER_METHOD* setClockSource)(Driver*, long);
    long(DRIVER_METHOD* getSamplePosition)(Driver*, void*, void*);
    long(DRIVER_METHOD* getChannelInfo)(Driver*, ChannelInfo*);
    long(DRIVER_METHOD* createBuffers)(Driver*, BufferInfo*, long, long, HostCallbacks*);
    long(DRIVER_METHOD* disposeBuffers)(Driver*);
    long(DRIVER_METHOD* controlPanel)(Driver*);
    long(DRIVER_METHOD* future)(Driver*, long, void*);
    long(DRIVER_METHOD* outputReady)(Driver*);
};

constexpr long kOk = 0;
constexpr long kNotPresent = -1000;
constexpr long kInvalidMode = -997;

struct Driver {
    // Has to stay the first member, and Driver must not get virtual methods: the host takes the
    // first pointer in the object for its method table.
    const DriverTable* table;
    // Starts at one, the reference that CreateInstance hands to its caller.
    std::atomic<long> references{1};
    std::map<std::string, std::string> config;
    double rate = 44100;
    bool initialised = false;
    HostCallbacks* host = nullptr;
    std::vector<BufferInfo> infos;
    // The addresses in infos point into these blocks, so the two are filled and cleared together.
    std::vector<std::vector<unsigned char>> memory;  // per created buffer, both halves
    // Frames in one half, as given to CreateBuffers; the "pref" key is only what GetBufferSize
    // reports.
    long preferred = 0;
    HANDLE thread = nullptr;
    HANDLE lateThread = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<int> inCallback{0};
    std::atomic<long> position{0};

    // The fallback stands in for a missing key only; a value that does not begin with a number
    // reads as 0.
    long Number(const char* key, long fallback) const {
        auto found = config.find(key);
        return found == config.end() ? fallback : std::strtol(found->second.c_str(), nullptr, 10);
    }
    std::string Text(const char* key, const char* fallback = "") const {
        auto found = config.find(key);
        return found == config.end() ? std::string(fallback) : found->second;
    }
    // Compares the whole value, so one configuration makes one step fail. Without the key the text
    // is empty and matches no step.
    bool Fails(const char* step) const { return Text("fail") == step; }
    // Walks the comma-separated list up to the wanted output and stays on the last entry when the
    // list is shorter. With types=16,18 output 0 gets 16, and outputs 1, 2 and 3 get 18.
    long TypeOf(long output) const {
        const std::string types = Text("types", "16");
        long type = 16;
        std::size_t start = 0;
        for (long k = 0; k <= output && start <= types.size(); ++k) {
            type = std::strtol(types.c_str() + start, nullptr, 10);
            const std::size_t comma = types.find(',', start);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return type;
    }

    // One switch into half `index`, then what the host wrote goes to the data files.
    void Switch(long index) {
        // Raised until the data files are written too, as the buffers are in use that long;
        // DisposeBuffers reports when it is called in between.
        inCallback.fetch_add(1);
        host->bufferSwitch(index, 1);
        // Advances after the callback, so a host asking for the position inside its first switch
        // still reads 0.
        position += preferred;
        const std::string data = Text("data");
        int output = 0;
        for (std::size_t i = 0; i < infos.size(); ++i) {
            if (infos[i].isInput) continue;
            // One half of this output: with type 16 and 256 frames, 2 * 256 = 512 bytes.
            const DWORD bytes = static_cast<DWORD>(SampleBytes(TypeOf(output)) * preferred);
            if (!data.empty())
                AppendToFile(data + ".ch" + std::to_string(output), infos[i].buffers[index & 1], bytes);
            // Counts outputs only, so the file number is the place among the created outputs: for
            // one input followed by two outputs the files are .ch0 and .ch1.
            ++output;
        }
        inCallback.fetch_sub(1);
    }
};

// Answers any interface id with the same object, and adds the reference the caller must release.
long COM_METHOD QueryInterface(Driver* self, const IID*, void** object) {
    *object = self;
    ++self->references;
    return S_OK;
}
unsigned long COM_METHOD AddRef(Driver* self) { return ++self->references; }
unsigned long COM_METHOD Release(Driver* self) {
    // Kept in a local because the object may be gone by the time the count is returned.
    const long left = --self->references;
    if (left == 0) {
        Log("release");
        // Both threads use the object, so they have to end before the delete. The flag cuts the
        // switch thread short; the late thread ends by itself after its one switch.
        if (self->thread) {
            self->stopping = true;
            WaitForSingleObject(self->thread, INFINITE);
            CloseHandle(self->thread);
        }
        if (self->lateThread) {
            WaitForSingleObject(self->lateThread, INFINITE);
            CloseHandle(self->lateThread);
        }
        delete self;
    }
    return static_cast<unsigned long>(left);
}
long DRIVER_METHOD Init(Driver* self, void* handle) {
    Log(std::string("init ") + (handle ? "window" : "none"));
    self->initialised = !self->Fails("init");
    // Success is 1 here, not kOk, which is 0 and would tell the host that init failed.
    return self->initialised ? 1 : 0;
}
void DRIVER_METHOD GetDriverName(Driver* self, char* name) {
    // Writes 32 bytes in all, since strncpy pads a short name with zeros; the host's buffer must
    // hold that many.
    std::strncpy(name, self->Text("name", "Vandra Test ASIO").c_str(), 31);
    name[31] = '\0';
}
long DRIVER_METHOD GetDriverVersion(Driver* self) { return self->Number("version", 7); }
void DRIVER_METHOD GetErrorMessage(Driver* self, char* text) {
    std::strcpy(text, self->initialised ? "No error" : "Test driver refused init");
}
// Plays the part of the sound card: calls the host from a thread of its own until the configured
// number of switches is done or Stop asks for the end.
DWORD WINAPI SwitchThread(void* context) {
    auto* self = static_cast<Driver*>(context);
    const long switches = self->Number("switches", 40);
    const long interval = self->Number("interval", 1);
    const long reset = self->Number("reset", 0);
    for (long n = 0; n < switches && !self->stopping; ++n) {
        // Alternates the halves: 0, 1, 0, 1 and so on.
        self->Switch(n & 1);
        // With reset=3 the request goes out once, right after the third switch and from this
        // thread; the switches then carry on until the host stops them.
        if (reset > 0 && n + 1 == reset) self->host->message(3, 0, nullptr, nullptr);
        Sleep(static_cast<DWORD>(interval));
    }
    Log("switches done");
    return 0;
}
// Checks that a host which has stopped answers one more switch with silence, and logs the outcome.
DWORD WINAPI LateThread(void* context) {
    auto* self = static_cast<Driver*>(context);
    // Gives Stop time to return to the host, so that the switch comes after it.
    Sleep(5);
    const int output = [&] {
        for (std::size_t i = 0; i < self->infos.size(); ++i)
            if (!self->infos[i].isInput) return static_cast<int>(i);
        return -1;
    }();
    if (output < 0) return 0;
    unsigned char* half = static_cast<unsigned char*>(self->infos[output].buffers[1]);
    // A non-zero pattern: the half can be all zero afterwards only if the host wrote the silence
    // itself.
    std::memset(half, 0x55, SampleBytes(self->TypeOf(0)) * self->preferred);
    self->Switch(1);
    bool silent = true;
    for (long i = 0; i < SampleBytes(self->TypeOf(0)) * self->preferred; ++i) silent = silent && half[i] == 0;
    Log(silent ? "late switch silent" : "late switch not silent");
    return 0;
}
long DRIVER_METHOD Start(Driver* self) {
    Log("start");
    // The host record is there only between CreateBuffers and DisposeBuffers, so starting outside
    // that span is refused.
    if (self->Fails("start") || !self->host) return kNotPresent;
    self->stopping = false;
    self->thread = CreateThread(nullptr, 0, &SwitchThread, self, 0, nullptr);
    return kOk;
}
long DRIVER_METHOD Stop(Driver* self) {
    Log("stop");
    self->stopping = true;
    if (self->thread) {
        // No regular switch is running once this returns. The host must not hold anything its
        // callback waits for while it calls stop, or both would wait for ever.
        WaitForSingleObject(self->thread, INFINITE);
        CloseHandle(self->thread);
        self->thread = nullptr;
    }
    // Started once in the object's life: the handle is kept until Release, so a second stop brings
    // no second late switch.
    if (self->Number("late", 0) && !self->lateThread)
        self->lateThread = CreateThread(nullptr, 0, &LateThread, self, 0, nullptr);
    return kOk;
}
long DRIVER_METHOD GetChannels(Driver* self, long* inputs, long* outputs) {
    Log("getChannels");
    if (self->Fails("channels")) return kNotPresent;
    *inputs = self->Number("in", 0);
    *outputs = self->Number("out", 2);
    return kOk;
}
long DRIVER_METHOD GetLatencies(Driver* self, long* input, long* output) {
    Log("getLatencies");
    if (self->Fails("latencies")) return kNotPresent;
    *input = self->Number("latin", 11);
    *output = self->Number("latout", 22);
    return kOk;
}
// Only reports limits. CreateBuffers does not hold the host to them and refuses nothing but a size
// below 1.
long DRIVER_METHOD GetBufferSize(Driver* self, long* minimum, long* maximum, long* preferred, long* granularity) {
    Log("getBufferSize");
    if (self->Fails("buffersize")) return kNotPresent;
    *minimum = self->Number("min", 64);
    *maximum = self->Number("max", 2048);
    *preferred = self->Number("pref", 256);
    *granularity = self->Number("gran", -1);
    return kOk;
}
long DRIVER_METHOD CanSampleRate(Driver*, double) { return kOk; }
long DRIVER_METHOD GetSampleRate(Driver* self, double* rate) {
    if (self->Fails("rate")) return kNotPresent;
    *rate = self->rate;
    return kOk;
}
long DRIVER_METHOD SetSampleRate(Driver* self, double rate) {
    char line[64];
    std::snprintf(line, sizeof line, "setSampleRate %.0f", rate);
    // Logged before the decision, so a refused rate shows in the log as well.
    Log(line);
    if (!self->Number("acceptrate", 1)) return kInvalidMode;
    self->rate = rate;
    return kOk;
}
long DRIVER_METHOD GetClockSources(Driver*, void*, long* count) {
    *count = 0;
    return kOk;
}
long DRIVER_METHOD SetClockSource(Driver*, long) { return kOk; }
long DRIVER_METHOD GetSamplePosition(Driver* self, void* position, void* stamp) {
    // The position goes out as two 32-bit words, high word first: after two switches of 256 frames
    // they are 0 and 512.
    const unsigned long words[2] = {0, static_cast<unsigned long>(self->position.load())};
    std::memcpy(position, words, sizeof words);
    const unsigned long time[2] = {0, GetTickCount()};
    std::memcpy(stamp, time, sizeof time);
    return kOk;
}
// Knows only channels that have buffers, so asking before CreateBuffers gives kNotPresent. Names
// count from one: output channel 0 is "Out 1".
long DRIVER_METHOD GetChannelInfo(Driver* self, ChannelInfo* info) {
    if (self->Fails("channelinfo")) return kNotPresent;
    long output = 0;
    for (const BufferInfo& created : self->infos) {
        if (created.isInput == info->isInput && created.channel == info->channel) {
            info->isActive = 1;
            info->group = 0;
            info->type = info->isInput ? 18 : self->TypeOf(info->channel);
            std::snprintf(info->name, sizeof info->name, "%s %ld", info->isInput ? "In" : "Out", info->channel + 1);
            return kOk;
        }
        if (!created.isInput) ++output;
    }
    return kNotPresent;
}
// Gives each channel one block holding both halves and stores their addresses in the host's array.
// The host record is kept by pointer, not copied, so it must stay valid until DisposeBuffers.
long DRIVER_METHOD CreateBuffers(Driver* self, BufferInfo* infos, long count, long frames, HostCallbacks* host) {
    char line[64];
    std::snprintf(line, sizeof line, "createBuffers %ld %ld", count, frames);
    Log(line);
    if (self->Fails("create") || frames < 1) return kInvalidMode;
    self->preferred = frames;
    self->host = host;
    self->infos.assign(infos, infos + count);
    self->memory.assign(count, {});
    long output = 0;
    for (long i = 0; i < count; ++i) {
        const int bytes = SampleBytes(infos[i].isInput ? 18 : self->TypeOf(output));
        // Filled with a non-zero byte, so that samples the host never wrote stand out in the data
        // files. Type 16 with 256 frames takes 2 * 256 * 2 = 1024 bytes, and the second half
        // begins at byte 512.
        self->memory[i].assign(static_cast<std::size_t>(bytes) * frames * 2, 0xcc);
        infos[i].buffers[0] = self->memory[i].data();
        infos[i].buffers[1] = self->memory[i].data() + static_cast<std::size_t>(bytes) * frames;
        if (!infos[i].isInput) ++output;
    }
    // Copied again because only now do the entries carry the buffer addresses that Switch reads.
    self->infos.assign(infos, infos + count);
    return kOk;
}
long DRIVER_METHOD DisposeBuffers(Driver* self) {
    Log(self->inCallback.load() ? "disposeBuffers during a callback" : "disposeBuffers");
    self->infos.clear();
    self->memory.clear();
    self->host = nullptr;
    return kOk;
}
long DRIVER_METHOD ControlPanel(Driver*) {
    Log("controlPanel");
    return kOk;
}
long DRIVER_METHOD Future(Driver*, long, void*) { return kNotPresent; }
long DRIVER_METHOD OutputReady(Driver* self) { return self->Number("outputready", 0) ? kOk : kNotPresent; }

// Filled by position, so the order must match DriverTable. Entries of the same signature, such as
// Start and Stop, could be swapped without a compile error.
const DriverTable kTable = {&QueryInterface,  &AddRef,         &Release,          &Init,           &GetDriverName,
                            &GetDriverVersion, &GetErrorMessage, &Start,           &Stop,           &GetChannels,
                            &GetLatencies,    &GetBufferSize,  &CanSampleRate,    &GetSampleRate,  &SetSampleRate,
                            &GetClockSources, &SetClockSource, &GetSamplePosition, &GetChannelInfo, &CreateBuffers,
                            &DisposeBuffers,  &ControlPanel,   &Future,           &OutputReady};

// One static object that is never deleted, which is why its reference counts are fixed numbers.
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* driver = new Driver;
        driver->table = &kTable;
        // The order matters from here: the rate and the log path are read from the configuration,
        // and the path must be set before "create" is logged.
        driver->config = ReadConfig();
        driver->rate = static_cast<double>(driver->Number("rate", 44100));
        g_logPath = driver->Text("log");
        Log("create");
        *object = driver;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};
Factory g_factory;

}  // namespace

// Hands out the one factory for whatever class is asked, so which class id leads here is decided
// by the registry alone.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, void** object) {
    *object = &g_factory;
    return S_OK;
}

// Kept loaded: a late switch thread may still be ending when COM looks for unused servers.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Lets a test put its own line into the call log (the host's pause, for one).
extern "C" void TestAsioNote(const char* line) { Log(line); }
