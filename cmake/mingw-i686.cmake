set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANDRA_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VANDRA_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANDRA_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANDRA_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VANDRA_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# SSE2 arithmetic instead of the x87 stack: doubles are rounded to 64 bits after every operation,
# as on x86_64, so both Windows builds compute the same samples; the noise generator's vector
# form needs SSE2 as well.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
