# The fuzz build (scripts/fuzz): with KESTALUNID_FUZZ every unit of the project is compiled
# with clang's coverage instrumentation for libFuzzer and with AddressSanitizer and
# UndefinedBehaviorSanitizer, so the targets under fuzz/ see into the code they drive.
# Only for a build folder of its own; the program is not meant to run from it.
option(KESTALUNID_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)
if(KESTALUNID_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTALUNID_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Without the "function" check: clang 14 cannot emit its prologue data for coroutines
  # together with the fuzzer's instrumentation ("Cannot represent a difference across sections").
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
