# Precompiled headers: the heavy headers parsed once per build tree instead
# of once per source file.

# lx_use_platform_pch(<target>): the Windows headers the product's COM and
# window code starts from (never for the portable engine).
function(lx_use_platform_pch target)
  if(NOT WIN32)
    return()
  endif()
  if(NOT TARGET lx_platform_pch)
    add_library(lx_platform_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/Empty.cpp)
    target_precompile_headers(lx_platform_pch PRIVATE
      <windows.h> <mmreg.h> <ocidl.h> <olectl.h> <strmif.h> <uuids.h> <vfwmsgs.h>
      <cstdint> <cstring> <new>)
  endif()
  target_precompile_headers(${target} REUSE_FROM lx_platform_pch)
endfunction()

# lx_use_test_pch(<target> [PORTABLE]): the target's C++ sources start from
# the tree's precompiled test header: GoogleTest and the standard headers the
# tests use, and in the Windows trees the platform's headers too (PORTABLE
# leaves those out, for the engine's tests, which never include them).
# Parsing these once per tree instead of once per source is most of what
# the test programs cost to build.
function(lx_use_test_pch target)
  cmake_parse_arguments(P "PORTABLE" "" "" ${ARGN})
  set(donor lx_test_pch)
  set(headers <gtest/gtest.h> <algorithm> <cstdint> <cstring> <functional> <memory> <string> <vector>)
  if(WIN32 AND NOT P_PORTABLE)
    set(donor lx_test_pch_windows)
    list(PREPEND headers <windows.h> <mmreg.h> <ocidl.h> <strmif.h> <uuids.h>)
  endif()
  if(NOT TARGET ${donor})
    add_library(${donor} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/Empty.cpp)
    target_link_libraries(${donor} PRIVATE GTest::gtest)
    target_precompile_headers(${donor} PRIVATE ${headers})
    lx_test_code(${donor})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
  lx_test_code(${target})
endfunction()

# Test code itself is built for speed of building: what it tests is built
# as the product is, in the product's own libraries, and arithmetic does not
# depend on the level (SSE2, no contraction); it needs no debug information.
function(lx_test_code target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
endfunction()

