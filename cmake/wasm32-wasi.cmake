# Cross build for WebAssembly, for the browser page (web/), with Debian's
# own packages: clang and lld, wasi-libc, and the wasm32 builds of libc++
# and libc++abi and of clang's builtins that match the installed clang
# (libc++-N-dev-wasm32, libc++abi-N-dev-wasm32, libclang-rt-N-dev-wasm32,
# N its major version). They all live under /usr, which is the sysroot.
#
# The system is "Generic": CMake of this age knows no WASI platform, and
# the page uses none of it (the module imports nothing).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler check builds a library, not a WASI program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
