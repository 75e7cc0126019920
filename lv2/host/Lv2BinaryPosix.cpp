// The plugin's shared object through the dynamic loader. RTLD_NODELETE keeps it mapped after a
// close, so what its statics hold stays reachable and the leak check sees only real leaks.
#include "lv2/host/Lv2Binary.h"

#include <dlfcn.h>

Lv2DescriptorFunction LoadLv2Binary(const std::string& path, std::string& error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        error = dlerror();
        return nullptr;
    }
    void* entry = dlsym(module, "lv2_descriptor");
    if (!entry) {
        error = "no lv2_descriptor in the binary";
        return nullptr;
    }
    return reinterpret_cast<Lv2DescriptorFunction>(entry);
}
