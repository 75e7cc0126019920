// The operating system's non-deterministic random source (the kit's second noise source and the
// start phases of the metallic oscillator). Implemented per platform in RandomSourceWin32.cpp and
// RandomSourcePosix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills count 32-bit words from the system's random source in as few system calls as the
// platform allows (one on Windows). Returns false, leaving the buffer in an unspecified state,
// when the source fails. Any thread; allocates nothing; does not wait on other threads.
bool ReadSystemRandom(uint32_t* words, size_t count);
