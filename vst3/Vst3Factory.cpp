// The module's factory: the two classes (component and controller) with their infos, and the
// instances it makes. It keeps no state: every instance is made anew and owns all it uses.
//
// Threads: the host's main thread (hosts scan and create there; the calls are safe from any).
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3Text.h"

#include <cstring>
#include <new>

namespace vst3 {

namespace {

struct ClassEntry {
    const Uid* cid;
    const char* category;
    const char* name;
    const char* subCategories;
};

const ClassEntry kClasses[] = {
    {&kComponentClass, kVstAudioEffectClass, kClassName, kSubCategories},
    {&kControllerClass, kVstComponentControllerClass, kControllerName, ""},
};
constexpr int32 kClassCount = 2;

class Factory3 final : public IPluginFactory3 {
public:
    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (SameUid(iid, FUnknown::iid) || SameUid(iid, IPluginFactory::iid) || SameUid(iid, IPluginFactory2::iid) ||
            SameUid(iid, IPluginFactory3::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // One object for the process's life: counting would change nothing.
    uint32 VANDRA_VST3_CALL addRef() override { return 1; }
    uint32 VANDRA_VST3_CALL release() override { return 1; }

    tresult VANDRA_VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        CopyAscii(kVendor, info->vendor, sizeof info->vendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 VANDRA_VST3_CALL countClasses() override { return kClassCount; }
    tresult VANDRA_VST3_CALL getClassInfo(int32 index, PClassInfo* info) override {
        const ClassEntry* entry = Start(index, info);
        if (!entry) return kInvalidArgument;
        CopyAscii(entry->name, info->name, sizeof info->name);
        return kResultOk;
    }
    tresult VANDRA_VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override {
        const ClassEntry* entry = Start(index, info);
        if (!entry) return kInvalidArgument;
        CopyAscii(entry->name, info->name, sizeof info->name);
        CopyAscii(kVendor, info->vendor, sizeof info->vendor);
        CopyAscii(kVersion, info->version, sizeof info->version);
        CopyAscii(kSdkVersion, info->sdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    }
    tresult VANDRA_VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        const ClassEntry* entry = Start(index, info);
        if (!entry) return kInvalidArgument;
        CopyUtf8ToUtf16(entry->name, info->name, 64);
        CopyUtf8ToUtf16(kVendor, info->vendor, 64);
        CopyUtf8ToUtf16(kVersion, info->version, 64);
        CopyUtf8ToUtf16(kSdkVersion, info->sdkVersion, 64);
        return kResultOk;
    }
    tresult VANDRA_VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }

    tresult VANDRA_VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr || cid == nullptr || iid == nullptr) return kInvalidArgument;
        *obj = nullptr;
        FUnknown* made = nullptr;
        RefCounted* owner = nullptr;
        try {
            if (SameUid(cid, kComponentClass)) {
                auto* component = new Vst3Component();
                made = static_cast<IComponent*>(component);
                owner = component;
            } else if (SameUid(cid, kControllerClass)) {
                auto* controller = new Vst3Controller();
                made = static_cast<IEditController*>(controller);
                owner = controller;
            } else {
                return kInvalidArgument;
            }
        } catch (const std::exception&) {
            return kOutOfMemory;
        }
        const tresult result = made->queryInterface(iid, obj);
        owner->Release();  // the reference queryInterface took is the host's
        return result;
    }

private:
    // The fields every class info has (the rest left empty); nullptr for an index out of range.
    template <typename Info>
    static const ClassEntry* Start(int32 index, Info* info) {
        if (info == nullptr || index < 0 || index >= kClassCount) return nullptr;
        std::memset(info, 0, sizeof *info);
        const ClassEntry& entry = kClasses[index];
        std::memcpy(info->cid, entry.cid->bytes, sizeof(TUID));
        info->cardinality = kManyInstances;
        CopyAscii(entry.category, info->category, sizeof info->category);
        SubCategories(entry, info);
        return &entry;
    }
    static void SubCategories(const ClassEntry&, PClassInfo*) {}  // the first class info has none
    template <typename Info>
    static void SubCategories(const ClassEntry& entry, Info* info) {
        // Not distributable: the controller reaches the component's core in the same process.
        info->classFlags = 0;
        CopyAscii(entry.subCategories, info->subCategories, sizeof info->subCategories);
    }
};

}  // namespace

IPluginFactory3* Factory() {
    static Factory3 factory;
    return &factory;
}

}  // namespace vst3
