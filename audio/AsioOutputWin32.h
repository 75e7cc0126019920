// The ASIO output path: the installed drivers from the registry, one driver loaded through COM,
// initialised, queried, its buffers created and the driver started; from then on the driver's
// own thread calls the host's callbacks, which fill its output buffers (audio/AsioStream.h).
//
// Threads: every member is called on the GUI thread. The callbacks (plain functions, see
// audio/AsioInterface.h) run on the driver's thread and reach the one open path through a
// process-wide pointer; they touch the stream and the driver's sample position only.
#pragma once

#include "audio/AsioInterface.h"
#include "audio/AsioStream.h"
#include "audio/OutputBackend.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// One installed driver, as listed under HKEY_LOCAL_MACHINE "SOFTWARE\ASIO".
struct AsioDriverEntry {
    int id = 0;
    CLSID clsid{};
    std::wstring name;  // the "description" value or the key name, at most 127 characters
};

// GUI thread. The valid drivers in registry order: those whose in-process server file exists
// and is not a folder.
std::vector<AsioDriverEntry> ListAsioDrivers();

// What the host learnt of the loaded driver (shown by the information dialog).
struct AsioDriverRecord {
    long asioVersion = 0;
    long driverVersion = 0;
    std::wstring name = L"No ASIO Driver";
    std::wstring errorMessage;
    void* systemHandle = nullptr;
    long inputChannels = 0;
    long outputChannels = 0;
    AsioBufferSizes sizes;
    double sampleRate = 0;
    bool outputReady = false;
    long inputLatency = 0;
    long outputLatency = 0;
    int inputBuffers = 0;
    int outputBuffers = 0;
    AsioBufferInfo bufferInfos[64]{};
    AsioChannelInfo channelInfos[64]{};
};

class AsioOutput : public OutputBackend {
public:
    static constexpr unsigned kLongPauseMs = 1000;   // stop output
    static constexpr unsigned kShortPauseMs = 30;    // the Device dialog's buttons
    static constexpr unsigned kCallbackWaitMs = 2000;
    static constexpr int kAsioVersion = 2;
    using Pause = std::function<void(unsigned ms)>;

    // `pause` is how close waits between stopping the driver and disposing of its buffers;
    // tests record it. By default it sleeps.
    explicit AsioOutput(StagingBuffer& staging, Pause pause = Pause());
    ~AsioOutput() override;
    AsioOutput(const AsioOutput&) = delete;
    AsioOutput& operator=(const AsioOutput&) = delete;

    std::vector<std::wstring> ListDevices() override;
    // Output through the driver named `Output`; a reset request of the driver restarts it.
    bool Start(const OutputRequest& request) override;
    // Close with the long pause.
    bool Stop() override;
    bool IsRunning() const override { return m_open; }

    // The Device dialog's buttons: open for the driver's own panels (a reset request does not
    // restart anything) and close with the short pause. Open reports its failures itself.
    bool Open(const OutputRequest& request);
    // The driver's disposeBuffers answer (-1000 when no driver is loaded), 1 when not open.
    long Close(unsigned pauseMs);

    bool IsLoaded() const { return m_driver != nullptr; }
    AsioDriver* Driver() const { return m_driver; }
    const AsioDriverRecord& Record() const { return m_record; }

    // GUI thread. Called (from the message loop) when the driver of a running output asked
    // for a reset; the program stops and starts output there.
    void SetResetHandler(std::function<void()> handler) { m_onReset = std::move(handler); }

    // The driver's thread (public for the callbacks' table).
    struct Callbacks;

private:
    bool LoadDriver(const std::wstring& name);
    void Unload();
    void ForgetDriver();
    bool Fail(const OutputRequest& request, bool buffersCreated);
    bool WaitForCallbacks();
    void EnsureMessageWindow();

    StagingBuffer& m_staging;
    AsioStream m_stream;
    Pause m_pause;
    std::vector<AsioDriverEntry> m_drivers;
    bool m_comInitialised = false;
    int m_currentId = -1;
    AsioDriver* m_driver = nullptr;
    AsioDriverRecord m_record;
    AsioCallbacks m_callbacks{};
    const AsioLineMap* m_lines = nullptr;
    bool m_open = false;
    bool m_asOutput = false;  // opened by Start, not by a dialog button
    std::atomic<bool> m_live{false};     // the callbacks may use the driver and its buffers
    std::atomic<int> m_inCallback{0};
    HWND m_messageWindow = nullptr;
    std::function<void()> m_onReset;
    friend LRESULT CALLBACK AsioMessageWindowProc(HWND, UINT, WPARAM, LPARAM);
};
