// What the WASAPI path needs of the system's device side: the names of the active render
// endpoints, one endpoint selected by name with the default session watched, and new audio
// clients on it. The program uses the Core Audio objects (SystemWasapiEndpoints); tests put
// clients of their own here.
//
// Every member runs on the GUI thread, whose COM apartment the caller has initialised.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct IAudioClient;
struct IAudioSessionControl;
struct IMMDevice;
struct IMMDeviceEnumerator;
class CAudioSessionEvents;

class WasapiEndpoints {
public:
    virtual ~WasapiEndpoints() = default;
    // Friendly names of the active render endpoints in the system's order, each cut to the
    // length a stored `Output` can hold.
    virtual std::vector<std::wstring> List() = 0;
    // Selects the endpoint called `name` (compared as List gives it; the default render
    // endpoint when `name` is empty) and watches its default session. False when there is no
    // such endpoint or its session manager cannot be had.
    virtual bool Select(const std::wstring& name) = 0;
    // A new audio client on the selected endpoint; the caller owns the reference.
    virtual HRESULT ActivateClient(IAudioClient** client) = 0;
    // Drops the selection, the session control with its sink and the enumerator; only once no
    // render thread uses a client of theirs.
    virtual void Release() = 0;
};

class SystemWasapiEndpoints : public WasapiEndpoints {
public:
    SystemWasapiEndpoints() = default;
    ~SystemWasapiEndpoints() override { Release(); }
    SystemWasapiEndpoints(const SystemWasapiEndpoints&) = delete;
    SystemWasapiEndpoints& operator=(const SystemWasapiEndpoints&) = delete;

    std::vector<std::wstring> List() override;
    bool Select(const std::wstring& name) override;
    HRESULT ActivateClient(IAudioClient** client) override;
    void Release() override;

private:
    bool Enumerator();
    void DropSession();

    IMMDeviceEnumerator* m_enumerator = nullptr;
    IMMDevice* m_endpoint = nullptr;
    IAudioSessionControl* m_session = nullptr;
    CAudioSessionEvents* m_sink = nullptr;
};
