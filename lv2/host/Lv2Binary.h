// Loading a plugin's binary as a host does, without a host library: the system's loader
// (Lv2BinaryWin32.cpp: LoadLibrary; Lv2BinaryPosix.cpp: dlopen) and the binary's lv2_descriptor.
// The binary stays loaded until the program ends, as in a host that keeps its plugins.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>

using Lv2DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t index);

// The binary's lv2_descriptor, or null with `error` saying why (the loader's own message).
Lv2DescriptorFunction LoadLv2Binary(const std::string& path, std::string& error);
