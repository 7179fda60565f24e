# VELTARO_FUZZ=ON: every library is compiled with clang for libFuzzer, AddressSanitizer and UBSan, so that the
# harnesses of tests/fuzz can be built (scripts/fuzz configures such a build folder of its own).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELTARO_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

# Coverage for the fuzzer everywhere; the fuzzer's own main() only in the harnesses (veltaro_fuzz_harness).
# Clang 14 reports QCoro's coroutine frames under -fsanitize=function, a false alarm: that check is left out.
# An undefined behaviour stops the run, like a memory error, so that the fuzzer keeps the input.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
