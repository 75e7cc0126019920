/*
 * Finds render endpoints through the Core Audio enumerator, holds the selected one and registers a
 * sink on its default session. Enumerator creates the enumerator at first use, and List and Select
 * share it. Select must succeed before ActivateClient can give a client. Each COM reference kept
 * in a member is owned here until DropSession, Release or the next Select gives it up, so COM must
 * still be initialised when the destructor runs.
 */
#include "audio/WasapiEndpointsWin32.h"

#include "audio/DeviceObjectsWin32.h"
#include "audio/OutputSettings.h"

#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <propidl.h>

// The session sink: the program keeps the default session watched while it plays, and does
// nothing with what it hears. The audio system may call it from its own threads, hence the
// interlocked count.
class CAudioSessionEvents final : public IAudioSessionEvents {
public:
    // A successful query hands out a counted reference, which the asker must release; a refused
    // one leaves a null pointer behind, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IAudioSessionEvents)) {
            AddRef();
            *object = static_cast<IAudioSessionEvents*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&m_references);
        // Decides on the value InterlockedDecrement returned: reading m_references again could see
        // another thread's change, or memory already freed.
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float, BOOL, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason) override { return S_OK; }

private:
    ~CAudioSessionEvents() = default;  // only Release ends it: the audio system may hold references
    // The count starts at 1 for the creator, so Select stores the new sink without AddRef and
    // DropSession gives that reference back.
    LONG m_references = 1;
};

namespace {

// PKEY_Device_FriendlyName.
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// The endpoint's friendly name as the list shows it; false when it cannot be read.
bool FriendlyName(IMMDevice* endpoint, std::wstring& name) {
    IPropertyStore* store = nullptr;
    if (FAILED(endpoint->OpenPropertyStore(STGM_READ, &store)) || !store) return false;
    PROPVARIANT value;
    PropVariantInit(&value);
    bool read = false;
    // The type is checked before the union is read: pwszVal is meaningful only for VT_LPWSTR.
    if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal) {
        name.assign(value.pwszVal);
        // List and Select both read names through here, so a cut name still matches itself.
        // Endpoints that differ only beyond the limit look the same.
        if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
        read = true;
    }
    // Frees the string inside `value`, which is why the name was copied out first.
    PropVariantClear(&value);
    store->Release();
    return read;
}

}  // namespace

bool SystemWasapiEndpoints::Enumerator() {
    if (m_enumerator) return true;
    // In process or out of process, as the system chooses.
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&m_enumerator)))) {
        // Stays null after a failure, so the next call tries again.
        m_enumerator = nullptr;
        return false;
    }
    return m_enumerator != nullptr;
}

std::vector<std::wstring> SystemWasapiEndpoints::List() {
    std::vector<std::wstring> names;
    if (!Enumerator()) return names;
    IMMDeviceCollection* collection = nullptr;
    if (FAILED(m_enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection)) || !collection) return names;
    UINT count = 0;
    // A failed count is treated as no endpoints; the list is then empty, not an error.
    if (FAILED(collection->GetCount(&count))) count = 0;
    for (UINT i = 0; i < count; ++i) {
        IMMDevice* endpoint = nullptr;
        if (FAILED(collection->Item(i, &endpoint)) || !endpoint) continue;
        std::wstring name;
        // An endpoint without a readable name is left out, since Select could not find it by name
        // either.
        if (FriendlyName(endpoint, name)) names.push_back(name);
        endpoint->Release();
    }
    collection->Release();
    return names;
}

bool SystemWasapiEndpoints::Select(const std::wstring& name) {
    // The old endpoint goes first, so a failed Select leaves none selected and ActivateClient then
    // returns E_UNEXPECTED. The search loop below also relies on m_endpoint being null here.
    ReleaseCom(m_endpoint);
    if (!Enumerator()) return false;
    if (name.empty()) {
        if (FAILED(m_enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &m_endpoint))) m_endpoint = nullptr;
    } else {
        // The endpoints are enumerated anew at every open: devices come and go between runs.
        IMMDeviceCollection* collection = nullptr;
        if (FAILED(m_enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection)) || !collection) return false;
        UINT count = 0;
        if (FAILED(collection->GetCount(&count))) count = 0;
        // Ends at the first match: of two endpoints with the same name, the one earlier in the
        // system's order is taken.
        for (UINT i = 0; i < count && !m_endpoint; ++i) {
            IMMDevice* endpoint = nullptr;
            if (FAILED(collection->Item(i, &endpoint)) || !endpoint) continue;
            std::wstring found;
            if (FriendlyName(endpoint, found) && found == name) {
                // The reference from Item passes to m_endpoint, so this branch must not release
                // it; the other branch must.
                m_endpoint = endpoint;
            } else {
                endpoint->Release();
            }
        }
        collection->Release();
    }
    if (!m_endpoint) return false;

    IAudioSessionManager* manager = nullptr;
    if (FAILED(m_endpoint->Activate(__uuidof(IAudioSessionManager), CLSCTX_ALL, nullptr,
                                    reinterpret_cast<void**>(&manager))) || !manager) {
        ReleaseCom(m_endpoint);
        return false;
    }
    // The previous session is let go before GetAudioSessionControl writes m_session, otherwise its
    // reference would be lost.
    DropSession();
    // A null session GUID asks for the default session. Watching is optional: if the control or
    // the registration fails, Select still returns true.
    if (SUCCEEDED(manager->GetAudioSessionControl(nullptr, 0, &m_session)) && m_session) {
        m_sink = new CAudioSessionEvents;
        // Without a registration the sink is given up at once, so DropSession has nothing to
        // unregister.
        if (FAILED(m_session->RegisterAudioSessionNotification(m_sink))) ReleaseCom(m_sink);
    } else {
        m_session = nullptr;
    }
    manager->Release();
    return true;
}

HRESULT SystemWasapiEndpoints::ActivateClient(IAudioClient** client) {
    *client = nullptr;
    // Reached when Select was not called, failed, or was followed by Release.
    if (!m_endpoint) return E_UNEXPECTED;
    const HRESULT result =
        m_endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client));
    if (FAILED(result)) *client = nullptr;
    return result;
}

void SystemWasapiEndpoints::DropSession() {
    // Unregisters while both references are still held; after the releases below neither pointer
    // could be used.
    if (m_session && m_sink) m_session->UnregisterAudioSessionNotification(m_sink);
    ReleaseCom(m_session);
    ReleaseCom(m_sink);  // the session may still hold a reference: Release, never delete
}

// Gives things up in the reverse order of getting them. It may run twice, as the destructor calls
// it again after an explicit Release.
void SystemWasapiEndpoints::Release() {
    DropSession();
    ReleaseCom(m_endpoint);
    ReleaseCom(m_enumerator);
}
