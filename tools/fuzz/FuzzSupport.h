// What the fuzz targets share: a scratch folder of their own for the files a reader wants by
// path, and a sink that swallows the messages a rejected file makes (a fuzzer makes millions).
#pragma once

#include "model/Diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <string>

class SilentMessages : public UserMessageSink {
public:
    MessageResult Show(const UserMessage&) override { return MessageResult::Ok; }
};

// A folder under the system's temporary folder, unique to this process, made on first use.
const std::string& ScratchFolder();
// Writes the bytes to a file of the scratch folder and returns its path.
std::wstring WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);
// Installs the silent message sink once.
void SilenceMessages();
