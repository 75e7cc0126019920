/*
 * Fills the buffer from getrandom, looping because one call may return fewer bytes than asked.
 */
#include "engine/RandomSource.h"

#include <cerrno>
#include <sys/random.h>

bool ReadSystemRandom(uint32_t* words, size_t count) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(words);
    size_t remaining = count * sizeof(uint32_t);
    while (remaining > 0) {
        const ssize_t got = getrandom(bytes, remaining, 0);
        if (got < 0) {
            // A signal interrupted the call, so the same remainder is requested again.
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        remaining -= size_t(got);
    }
    return true;
}
