/*
 * Fills the buffer from the Windows system-preferred generator, stopping at the first failure.
 */
#include "engine/RandomSource.h"

#include <windows.h>
#include <bcrypt.h>

bool ReadSystemRandom(uint32_t* words, size_t count) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(words);
    size_t remaining = count * sizeof(uint32_t);
    while (remaining > 0) {
        // ULONG has 32 bits but size_t may have 64, so large requests are split.
        const ULONG chunk = remaining > 0x40000000u ? 0x40000000u : ULONG(remaining);
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) return false;
        bytes += chunk;
        remaining -= chunk;
    }
    return true;
}
