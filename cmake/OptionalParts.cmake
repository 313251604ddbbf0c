# The parts of the build beside the program itself (demo server, tests,
# benchmarks, fuzz targets) need libraries the program does not. Each is built
# when its dependencies are found, or when asked for with its switch. A part
# left out is named in one configure line with the Debian packages that bring
# it; a part switched ON whose dependencies are missing stops configure.

# korvel_optional_part(SWITCH WHAT MISSING)
#   SWITCH   the cache switch (BUILD_TESTING, KORVEL_BUILD_DEMO, ...)
#   WHAT     the part, as configure names it ("the tests")
#   MISSING  a list of what is not there, each "name (Debian package …)";
#            empty when every dependency was found
function(korvel_optional_part switch what missing)
  list(JOIN missing ", " missing_text)
  # A part that is ON, whether asked for or chosen by an earlier configure,
  # stays ON: a dependency gone missing is an error, not a silent change.
  if(DEFINED CACHE{${switch}} AND ${switch})
    if(missing)
      message(FATAL_ERROR "${switch}=ON, but ${what} need ${missing_text}. "
                          "Install what is missing, or configure with -D${switch}=OFF.")
    endif()
    return()
  endif()
  # OFF is the user's choice unless an earlier configure chose it for lack of
  # a dependency; then the part is built once the dependency is there.
  set(chosen KORVEL_LEFT_OUT_${switch})
  if(DEFINED CACHE{${switch}} AND NOT DEFINED CACHE{${chosen}})
    message(STATUS "Leaving out ${what}: ${switch} is OFF")
    return()
  endif()
  if(missing)
    message(STATUS "Leaving out ${what}: needs ${missing_text}")
    set(${switch} OFF CACHE BOOL "Build ${what}" FORCE)
    set(${chosen} ON CACHE INTERNAL "")
  else()
    set(${switch} ON CACHE BOOL "Build ${what}" FORCE)
    unset(${chosen} CACHE)
  endif()
endfunction()

find_package(Threads)
find_package(GTest QUIET)
find_package(benchmark QUIET)

set(KORVEL_HTTPLIB_MISSING "")
if(NOT Threads_FOUND)
  list(APPEND KORVEL_HTTPLIB_MISSING "POSIX threads (Debian package libc6-dev)")
endif()
if(WIN32)
  # The Windows build uses cpp-httplib's header-only form, which
  # scripts/windows-deps.sh puts beside the other Windows libraries.
  find_path(HTTPLIB_INCLUDE_DIR httplib.h)
  if(NOT HTTPLIB_INCLUDE_DIR)
    list(APPEND KORVEL_HTTPLIB_MISSING "cpp-httplib's header-only httplib.h (scripts/windows-deps.sh)")
  endif()
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
  if(NOT PKG_CONFIG_FOUND)
    list(APPEND KORVEL_HTTPLIB_MISSING "pkg-config (Debian package pkg-config)")
  endif()
  if(NOT PKG_CONFIG_FOUND OR NOT HTTPLIB_FOUND)
    list(APPEND KORVEL_HTTPLIB_MISSING "cpp-httplib (Debian package libcpp-httplib-dev)")
  endif()
endif()

# The demo's local web server.
korvel_optional_part(KORVEL_BUILD_DEMO "the demo server" "${KORVEL_HTTPLIB_MISSING}")

# The tests: GoogleTest, and cpp-httplib for the loopback servers.
set(missing ${KORVEL_HTTPLIB_MISSING})
if(NOT GTest_FOUND AND NOT TARGET GTest::gtest)
  list(PREPEND missing "GoogleTest (Debian package libgtest-dev)")
endif()
korvel_optional_part(BUILD_TESTING "the tests" "${missing}")
# Debian's nginx binary: installed, or unpacked from its package without its
# service by scripts/install-deps.sh.
find_program(KORVEL_NGINX nginx NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
             PATHS /usr/sbin ${PROJECT_SOURCE_DIR}/build/tools/nginx/usr/sbin
             DOC "nginx for the interoperability test")
if(BUILD_TESTING AND NOT KORVEL_NGINX)
  message(STATUS "The nginx interoperability test will skip: needs nginx "
                 "(Debian package nginx, or scripts/install-deps.sh test)")
endif()

# The benchmarks use the tests' fixtures.
set(missing "")
if(NOT BUILD_TESTING)
  list(APPEND missing "the tests (BUILD_TESTING)")
endif()
if(NOT benchmark_FOUND)
  list(APPEND missing "Google Benchmark (Debian package libbenchmark-dev)")
endif()
korvel_optional_part(KORVEL_BUILD_BENCH "the benchmarks" "${missing}")

# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
set(missing "")
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND missing "clang as the compiler (Debian package clang, with -DCMAKE_CXX_COMPILER=clang++)")
else()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer,address,undefined)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer,address,undefined)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
  ]] KORVEL_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
  if(NOT KORVEL_HAVE_LIBFUZZER)
    list(APPEND missing "clang's libFuzzer and sanitizer runtimes (Debian package libclang-rt-14-dev)")
  endif()
endif()
korvel_optional_part(KORVEL_BUILD_FUZZ "the fuzz targets" "${missing}")
