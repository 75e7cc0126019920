# The portable core as 32-bit Linux code, run under qemu-i386 (this machine's kernel runs no
# 32-bit program directly). It computes with the math flags of the i686 Windows build, so its
# tests and renders show what that build computes.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANDRA_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${VANDRA_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANDRA_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VANDRA_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The same as cmake/mingw-i686.cmake: SSE2 arithmetic, doubles rounded to 64 bits after every
# operation as on x86_64, never the x87 stack.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# Static programs need no 32-bit loader or libraries on the machine that emulates them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The 32-bit code decodes kit files (code page 932) through iconv, whose converters a static glibc
# loads at run time from the gconv modules of Debian's libc6:i386 (tools/install-deps.sh).
set(VANDRA_I686_GCONV /usr/lib/i386-linux-gnu/gconv)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -E GCONV_PATH=${VANDRA_I686_GCONV})
