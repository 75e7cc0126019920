// The module loaded as a Linux host loads it: dlopen, then ModuleEntry before the factory and
// ModuleExit before the module goes.
#include "vst3/host/Vst3HostObjects.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace vst3_host {

std::string ModuleInBundle(const std::string& bundle) { return bundle + "/Contents/x86_64-linux/Vandra.so"; }

bool HostModule::Load(const std::string& bundleOrFile, std::string& error) {
    struct stat info {};
    m_path = stat(bundleOrFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ModuleInBundle(bundleOrFile) : bundleOrFile;
    // RTLD_NODELETE: what the module's statics hold stays reachable for the leak check.
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        error = dlerror();
        return false;
    }
    using Entry = bool (*)(void*);
    auto entry = reinterpret_cast<Entry>(dlsym(m_handle, "ModuleEntry"));
    auto get = reinterpret_cast<GetFactoryProc>(dlsym(m_handle, "GetPluginFactory"));
    if (!entry || !get) {
        error = "no ModuleEntry or GetPluginFactory in " + m_path;
        return false;
    }
    return TakeFactory(entry(m_handle), get, error);
}

HostModule::~HostModule() {
    if (!m_handle) return;
    using Exit = bool (*)();
    if (auto exit = reinterpret_cast<Exit>(dlsym(m_handle, "ModuleExit"))) exit();
    dlclose(m_handle);
}

}  // namespace vst3_host
