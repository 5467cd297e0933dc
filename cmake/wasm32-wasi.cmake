# Cross build for WebAssembly, for the browser page (web/), with Debian's
# own packages: clang, and the parts that match the installed clang's major
# version N: lld-N, llvm-N (its archiver), wasi-libc, and the wasm32 builds
# of libc++ and libc++abi and of clang's builtins (libc++-N-dev-wasm32,
# libc++abi-N-dev-wasm32, libclang-rt-N-dev-wasm32). They all live under
# /usr, which is the sysroot.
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

# The archiver and ranlib of that clang's own LLVM, llvm-ar-N and
# llvm-ranlib-N: GNU ar, CMake's choice otherwise, writes no symbol index
# for wasm objects, and wasm-ld refuses an archive without one.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion
    OUTPUT_VARIABLE tavo_clang_version OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[0-9]+" tavo_clang_major "${tavo_clang_version}")
find_program(CMAKE_AR NAMES llvm-ar-${tavo_clang_major} REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-${tavo_clang_major} REQUIRED)

# The compiler check builds a library, not a WASI program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
