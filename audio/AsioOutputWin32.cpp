#include "audio/AsioOutputWin32.h"

#include "model/Diagnostics.h"

#include <objbase.h>

#include <algorithm>
#include <cwchar>

namespace {

constexpr UINT kResetMessage = WM_APP + 1;
constexpr wchar_t kMessageWindowClass[] = L"VandraAsioHost";

// The one open path; the driver's callbacks carry no context.
std::atomic<AsioOutput*> g_active{nullptr};

void ReportAsioCannotOpen(void* owner) {
    ShowUserMessage(L"Cannot Open : Audio Out Device", L"Error", MessageIcon::None, MessageButtons::Ok, owner);
}

// A registry string read with an explicit size limit, always terminated; an expandable string
// is expanded. False when the value is missing or not text.
bool ReadRegistryText(HKEY key, const wchar_t* value, DWORD maxBytes, std::wstring& text) {
    // One character more than the limit leaves room for a terminator, which registry data need not
    // have. With a limit of 256 bytes the buffer holds 129 characters, and a full value is
    // terminated at index 128.
    std::vector<wchar_t> buffer(maxBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0;
    DWORD bytes = maxBytes;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    buffer[std::min<std::size_t>(bytes / sizeof(wchar_t), buffer.size() - 1)] = L'\0';
    text = buffer.data();
    if (type == REG_EXPAND_SZ) {
        wchar_t expanded[MAX_PATH * 2] = {};
        const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, MAX_PATH * 2);
        // The returned length counts the terminator; a value above the buffer size means the
        // expansion did not fit.
        if (length == 0 || length > MAX_PATH * 2) return false;
        text = expanded;
    }
    return true;
}

// A driver's keys can outlive its files, so a class counts only if the default value of its
// InprocServer32 key names an existing file that is not a directory.
bool ServerFileExists(const std::wstring& clsidText) {
    HKEY server = nullptr;
    const std::wstring path = L"CLSID\\" + clsidText + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS) return false;
    std::wstring file;
    const bool read = ReadRegistryText(server, nullptr, 512, file);
    RegCloseKey(server);
    if (!read || file.empty()) return false;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A driver's 8-bit text in the system code page, at most `limit` bytes whether or not the
// driver terminated it, as wide text.
std::wstring DriverText(const char* text, std::size_t limit) {
    const std::size_t length = strnlen(text, limit);
    if (length == 0) return std::wstring();
    // The first conversion only measures. The length is passed explicitly, so no terminator is
    // needed in the input or counted in the result.
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(wide, 0)), L'\0');
    if (wide > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), &out[0], wide);
    return out;
}

void DefaultPause(unsigned ms) { Sleep(ms); }

}  // namespace

// Subkeys that cannot be opened, have no CLSID or name a missing server file are left out. An
// entry's id is its position in the returned list, not its registry index, so skipped keys leave
// no gaps.
std::vector<AsioDriverEntry> ListAsioDrivers() {
    std::vector<AsioDriverEntry> drivers;
    HKEY asio = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ASIO", 0, KEY_READ, &asio) != ERROR_SUCCESS) return drivers;
    for (DWORD index = 0;; ++index) {
        wchar_t keyName[129] = {};
        // Set again on each round, because RegEnumKeyExW overwrites it with the length of the name
        // it returned.
        DWORD keyLength = 129;
        const LONG result = RegEnumKeyExW(asio, index, keyName, &keyLength, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) continue;
        HKEY driver = nullptr;
        if (RegOpenKeyExW(asio, keyName, 0, KEY_READ, &driver) != ERROR_SUCCESS) continue;
        std::wstring clsidText;
        std::wstring description;
        const bool hasClsid = ReadRegistryText(driver, L"CLSID", 256, clsidText);
        const bool hasDescription = ReadRegistryText(driver, L"Description", 256, description);
        RegCloseKey(driver);
        // Registry key names are case-insensitive: the class key is opened directly.
        if (!hasClsid || clsidText.empty() || !ServerFileExists(clsidText)) continue;
        AsioDriverEntry entry;
        entry.id = static_cast<int>(drivers.size());
        if (FAILED(CLSIDFromString(clsidText.c_str(), &entry.clsid))) entry.clsid = CLSID{};
        entry.name = hasDescription ? description : std::wstring(keyName);
        // Device lists and LoadDriver both get their names from here, so a longer name is cut the
        // same way on both sides and still matches.
        if (entry.name.size() > 127) entry.name.resize(127);
        drivers.push_back(entry);
    }
    RegCloseKey(asio);
    return drivers;
}

// The host's callbacks. The driver's thread.
struct AsioOutput::Callbacks {
    // Counted around everything that touches the path: close waits for the count to drop.
    struct Inside {
        AsioOutput* self;
        // The pointer is read once and kept, so the decrement reaches the same object as the
        // increment even if g_active changes meanwhile. A null output counts nothing.
        explicit Inside(AsioOutput* output) : self(output) {
            if (self) self->m_inCallback.fetch_add(1);
        }
        ~Inside() {
            if (self) self->m_inCallback.fetch_sub(1);
        }
    };

    static AsioTime* SwitchWithTime(AsioOutput* self, AsioTime* time, std::int32_t index) {
        (void)time;  // the driver's timing is not used
        // The stream gets the driver only if it answered outputReady with success during Open;
        // otherwise it gets null.
        self->m_stream.Switch(index, self->m_record.outputReady ? self->m_driver : nullptr);
        return nullptr;
    }

    static void BufferSwitch(std::int32_t index, AsioBool) {
        Inside inside(g_active.load());
        AsioOutput* self = inside.self;
        // Between createBuffers and the end of Open's setup, and again once Close or Fail has
        // cleared m_live, a switch returns here without touching the stream.
        if (!self || !self->m_live.load()) return;
        AsioTime time{};
        if (AsioSucceeded(self->m_driver->getSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime)))
            time.timeInfo.flags = kAsioSystemTimeValid | kAsioSamplePositionValid;
        SwitchWithTime(self, &time, index);
    }

    static AsioTime* BufferSwitchTimeInfo(AsioTime* time, std::int32_t index, AsioBool) {
        Inside inside(g_active.load());
        AsioOutput* self = inside.self;
        if (!self || !self->m_live.load()) return nullptr;
        return SwitchWithTime(self, time, index);
    }

    static void SampleRateDidChange(AsioSampleRate) {}

    static std::int32_t Message(std::int32_t selector, std::int32_t value, void*, double*) {
        const std::int32_t answer = AsioMessageAnswer(selector, value);
        if (selector == kAsioResetRequest) {
            Inside inside(g_active.load());
            // Posted, not called: a restart closes the path, and Close waits for m_inCallback to
            // reach zero, which cannot happen while this call is itself counted. Posting also
            // moves the work to the window's thread.
            if (inside.self && inside.self->m_messageWindow)
                PostMessageW(inside.self->m_messageWindow, kResetMessage, 0, 0);
        }
        return answer;
    }
};

// Runs on the thread that created the window, when that thread dispatches messages. A reset posted
// earlier may arrive after the path has closed, hence the check of m_open.
LRESULT CALLBACK AsioMessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kResetMessage) {
        auto* self = reinterpret_cast<AsioOutput*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Only a running output restarts; a driver opened for its panels is closed by its button.
        if (self && self->m_open && self->m_asOutput && self->m_onReset) {
            DebugTrace("ASIO: the driver asked for a reset\n");
            self->m_onReset();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

AsioOutput::AsioOutput(StagingBuffer& staging, Pause pause)
    : m_staging(staging), m_stream(staging), m_pause(pause ? std::move(pause) : Pause(&DefaultPause)) {
    // createBuffers receives a pointer to this table, so it lives in the object and not on Open's
    // stack.
    m_callbacks.bufferSwitch = &Callbacks::BufferSwitch;
    m_callbacks.sampleRateDidChange = &Callbacks::SampleRateDidChange;
    m_callbacks.asioMessage = &Callbacks::Message;
    m_callbacks.bufferSwitchTimeInfo = &Callbacks::BufferSwitchTimeInfo;
}

AsioOutput::~AsioOutput() {
    Close(kLongPauseMs);
    // Destroyed after Close, because a driver may still post a reset request while it is being
    // stopped.
    if (m_messageWindow) DestroyWindow(m_messageWindow);
}

void AsioOutput::EnsureMessageWindow() {
    if (m_messageWindow) return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &AsioMessageWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kMessageWindowClass;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    // A message-only window: it is not shown and gets no broadcasts, but receives what is posted
    // to it.
    m_messageWindow = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    // Messages sent during creation arrive before this is set, so the window procedure has to
    // accept a null pointer.
    if (m_messageWindow) SetWindowLongPtrW(m_messageWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

std::vector<std::wstring> AsioOutput::ListDevices() {
    std::vector<std::wstring> names;
    for (const AsioDriverEntry& entry : ListAsioDrivers()) names.push_back(entry.name);
    return names;
}

bool AsioOutput::Start(const OutputRequest& request) {
    if (!Open(request)) return false;
    // Set only here. A driver opened through Open alone keeps it false, and its reset requests are
    // then ignored.
    m_asOutput = true;
    return true;
}

bool AsioOutput::Stop() {
    Close(kLongPauseMs);
    // Judged by the state and not by Close's answer, which is 1 when nothing was open and may be a
    // driver error although the path did close.
    return !m_open;
}

// The whole stored name is compared: a long name shown in the list must open too.
bool AsioOutput::LoadDriver(const std::wstring& name) {
    const AsioDriverEntry* found = nullptr;
    for (const AsioDriverEntry& entry : m_drivers)
        if (entry.name == name) {
            found = &entry;
            break;
        }
    if (!found) return false;
    // Releases any earlier driver but leaves m_drivers alone, which `found` points into.
    Unload();
    void* object = nullptr;
    // ASIO has no common interface id: the driver's class id is passed as the interface id too,
    // and the object returned is used directly as the driver's table of methods.
    if (FAILED(CoCreateInstance(found->clsid, nullptr, CLSCTX_INPROC_SERVER, found->clsid, &object)) || !object)
        return false;
    m_driver = static_cast<AsioDriver*>(object);
    m_currentId = found->id;
    return true;
}

void AsioOutput::Unload() {
    if (m_driver) m_driver->Release();
    m_driver = nullptr;
    m_currentId = -1;
}

// Once no callback can reach the driver any more: callbacks find no host, the staging storage,
// the driver and COM go.
void AsioOutput::ForgetDriver() {
    // The driver is released before CoUninitialize, which may unload the library holding its code.
    g_active.store(nullptr);
    m_stream.Release();
    Unload();
    m_drivers.clear();
    if (m_comInitialised) CoUninitialize();
    m_comInitialised = false;
}

// Everything an open took is given back, whatever step failed: a driver left half-open may
// refuse its buffers until the program restarts, and the Device dialog's buttons would run on it.
bool AsioOutput::Fail(const OutputRequest& request, bool buffersCreated) {
    m_stream.StopRendering();
    m_live.store(false);
    m_stream.EndBuffers();
    WaitForCallbacks();
    if (buffersCreated && m_driver) m_driver->disposeBuffers();
    ForgetDriver();
    ReportAsioCannotOpen(request.m_owner);
    return false;
}

// Waits for both the callbacks counted here and the stream's own idle state, and returns false
// after kCallbackWaitMs.
bool AsioOutput::WaitForCallbacks() {
    const DWORD start = GetTickCount();
    while (m_inCallback.load() != 0 || !m_stream.Idle()) {
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > kCallbackWaitMs) return false;
        Sleep(1);
    }
    return true;
}

bool AsioOutput::Open(const OutputRequest& request) {
    if (m_open) return false;
    if (g_active.load()) {
        // Another path object holds the driver's callbacks (only one can run at a time).
        ReportAsioCannotOpen(request.m_owner);
        return false;
    }
    EnsureMessageWindow();
    m_asOutput = false;
    m_lines = request.m_settings ? &request.m_settings->m_lineMap : nullptr;
    m_drivers = ListAsioDrivers();
    if (!m_drivers.empty() && !m_comInitialised) m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
    const std::wstring name = request.m_settings ? request.m_settings->m_output : std::wstring();
    // A driver that does not load leaves no record of an earlier one for its messages to show.
    m_record = AsioDriverRecord();
    if (!LoadDriver(name)) return Fail(request, false);

    m_record.asioVersion = kAsioVersion;
    // Drivers parent their panels and messages to the window they are given.
    m_record.systemHandle = request.m_owner;
    if (!m_driver->init(request.m_owner)) {
        char text[128] = {};
        m_driver->getErrorMessage(text);
        m_record.errorMessage = DriverText(text, 124);
        return Fail(request, false);
    }
    m_record.errorMessage = L"No ASIO Driver Error";
    char name8[40] = {};
    m_driver->getDriverName(name8);
    m_record.name = DriverText(name8, 32);
    m_record.driverVersion = m_driver->getDriverVersion();

    std::int32_t inputs = 0, outputs = 0;
    if (!AsioSucceeded(m_driver->getChannels(&inputs, &outputs))) return Fail(request, false);
    m_record.inputChannels = inputs;
    m_record.outputChannels = outputs;
    AsioBufferSizes& sizes = m_record.sizes;
    if (!AsioSucceeded(m_driver->getBufferSize(&sizes.minimum, &sizes.maximum, &sizes.preferred, &sizes.granularity)))
        return Fail(request, false);
    AsioSampleRate rate = 0;
    if (!AsioSucceeded(m_driver->getSampleRate(&rate))) return Fail(request, false);
    // The engine renders 44100: ask for it once; a driver that refuses keeps its own rate.
    if (rate != kEngineRate) {
        m_driver->setSampleRate(static_cast<AsioSampleRate>(kEngineRate));
        if (!AsioSucceeded(m_driver->getSampleRate(&rate))) return Fail(request, false);
    }
    m_record.sampleRate = rate;
    m_record.outputReady = AsioSucceeded(m_driver->outputReady());

    m_record.inputBuffers = std::clamp<std::int32_t>(inputs, 0, 32);
    m_record.outputBuffers = std::clamp<std::int32_t>(outputs, 0, 32);
    const int count = m_record.inputBuffers + m_record.outputBuffers;
    for (int i = 0; i < count; ++i) {
        const bool input = i < m_record.inputBuffers;
        m_record.bufferInfos[i].isInput = input ? 1 : 0;
        m_record.bufferInfos[i].channelNum = input ? i : i - m_record.inputBuffers;
    }
    const int capacity = AsioStagingCapacity(sizes, request.m_blockFrames);
    if (capacity == 0) {
        DebugTrace("ASIO: preferred buffer size %d cannot be played\n", static_cast<int>(sizes.preferred));
        return Fail(request, false);
    }
    // The storage exists before the driver can call back.
    if (!m_stream.Prepare(request.m_blockFrames, sizes.preferred, capacity, m_lines)) return Fail(request, false);
    g_active.store(this);
    if (!AsioSucceeded(m_driver->createBuffers(m_record.bufferInfos, count, sizes.preferred, &m_callbacks)))
        return Fail(request, false);
    for (int i = 0; i < count; ++i) {
        AsioChannelInfo& info = m_record.channelInfos[i];
        info = AsioChannelInfo{};
        info.channel = m_record.bufferInfos[i].channelNum;
        info.isInput = m_record.bufferInfos[i].isInput;
        if (!AsioSucceeded(m_driver->getChannelInfo(&info))) return Fail(request, true);
        info.name[sizeof info.name - 1] = '\0';
    }
    std::int32_t inputLatency = 0, outputLatency = 0;
    if (!AsioSucceeded(m_driver->getLatencies(&inputLatency, &outputLatency))) return Fail(request, true);
    m_record.inputLatency = inputLatency;
    m_record.outputLatency = outputLatency;
    for (int i = m_record.inputBuffers; i < count; ++i)
        m_stream.AddOutput(m_record.bufferInfos[i].buffers[0], m_record.bufferInfos[i].buffers[1],
                           m_record.channelInfos[i].type);
    m_stream.Start();
    m_live.store(true);
    if (!AsioSucceeded(m_driver->start())) return Fail(request, true);
    m_open = true;
    return true;
}

// Returns 1 when nothing was open, kAsioNotPresent when a callback did not finish in time, and
// otherwise the driver's answer to disposeBuffers.
long AsioOutput::Close(unsigned pauseMs) {
    if (!m_open) return 1;
    // Late callbacks write silence from here on, and nothing once the buffers go.
    m_stream.StopRendering();
    if (m_driver) m_driver->stop();
    // Gives the driver time to play out the silence and stop calling before the path is cut off.
    m_pause(pauseMs);
    m_live.store(false);
    m_stream.EndBuffers();
    if (!WaitForCallbacks()) {
        // A callback is still inside: nothing it uses may go. A later close tries again.
        DebugTrace("ASIO: a callback did not return; the driver stays loaded\n");
        return kAsioNotPresent;
    }
    // An error here is only reported: the driver is released and the path counts as closed either
    // way.
    const long result = m_driver ? m_driver->disposeBuffers() : kAsioNotPresent;
    ForgetDriver();
    m_open = false;
    m_asOutput = false;
    return result;
}
