# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVELTOSDK_WINDOWS_DEPS=<prefix of the cross-built libraries>
#
# scripts/windows-test.sh builds the libraries and passes their prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELTOSDK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELTOSDK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTOSDK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTOSDK_MINGW_TRIPLE}-windres)

if(NOT DEFINED VELTOSDK_WINDOWS_DEPS AND DEFINED ENV{VELTOSDK_WINDOWS_DEPS})
    set(VELTOSDK_WINDOWS_DEPS $ENV{VELTOSDK_WINDOWS_DEPS})
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTOSDK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VELTOSDK_MINGW_TRIPLE} ${VELTOSDK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(VELTOSDK_WINDOWS_DEPS)
    list(APPEND CMAKE_PREFIX_PATH ${VELTOSDK_WINDOWS_DEPS})
    # pkg-config must never offer the host's .pc files.
    set(ENV{PKG_CONFIG_LIBDIR} "${VELTOSDK_WINDOWS_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Programs that run on their own: no libstdc++, libgcc or winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Cross-built programs (test discovery) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
