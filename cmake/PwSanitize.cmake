# Sanitizer and fuzzing builds. Both are off by default; the normal build is unchanged.
#
#   -DPW_SANITIZE=ON  every target with AddressSanitizer + UndefinedBehaviorSanitizer (gcc or clang); the
#                     tests then run with the sanitizer options below (see scripts/test.sh, build dir build-asan).
#   -DPW_FUZZ=ON      clang only: the libFuzzer targets in fuzz/ (see scripts/fuzz.sh, build dir build-fuzz).
option(PW_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PW_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

# Environment of every test in a sanitizer build: any finding fails the test; leaks inside Qt and the system
# libraries are suppressed by cmake/lsan.supp.
set(PW_SANITIZER_TEST_ENV "")

# Build type "Sanitize" (scripts/test.sh): light optimisation and line tables only, since CI builds it on
# every run; findings still come with file and line.
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g1 -DNDEBUG")

if(PW_SANITIZE OR PW_FUZZ)
  set(pw_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(PW_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "PW_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage instrumentation everywhere; only the fuzz targets link libFuzzer's main (fuzz/CMakeLists.txt).
    list(APPEND pw_san_flags -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${pw_san_flags})
  add_link_options(-fsanitize=address,undefined)
  set(PW_SANITIZER_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
endif()
