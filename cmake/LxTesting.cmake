# lx_add_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI] [PORTABLE])
# One CTest test per program. In the cross build the program runs under Wine
# (the toolchain's emulator) in the build tree's own prefix; GUI programs need
# an X display, which scripts/test provides with xvfb-run. PORTABLE: see
# lx_use_test_pch.
function(lx_add_test name)
  cmake_parse_arguments(T "GUI;PORTABLE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_PORTABLE)
    lx_use_test_pch(${name} PORTABLE)
  else()
    lx_use_test_pch(${name})
  endif()
  if(NOT T_SOURCES MATCHES "main\\.cpp")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(WIN32)
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "WINEPREFIX=${LX_WINEPREFIX};WINEDEBUG=-all"
      TIMEOUT 600)
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# lx_add_heap_check(<test program>): runs it once more as <name>_heap_check
# with Wine's heap tail checking on and the test fixture's heap checks
# (tests/support/HeapCheck.h): a write past a block fails the test.
function(lx_add_heap_check name)
  add_test(NAME ${name}_heap_check COMMAND ${name})
  set_tests_properties(${name}_heap_check PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "WINEPREFIX=${LX_WINEPREFIX};WINEDEBUG=-all,warn+heap;LX_HEAP_CHECK=1"
    TIMEOUT 600)
endfunction()

if(WIN32)
  set(LX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of this build tree")
  # A 64-bit program needs a 64-bit prefix; a 32-bit one runs in either.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LX_WINEARCH win64)
  else()
    set(LX_WINEARCH win32)
  endif()
  # Creating a prefix takes ~15 s and must not race between test programs;
  # a persistent wineserver makes each later start cost a fraction of a second.
  add_test(NAME wine_prefix_up COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix up)
  add_test(NAME wine_prefix_down COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix down)
  set_tests_properties(wine_prefix_up PROPERTIES FIXTURES_SETUP wine_prefix
    ENVIRONMENT "WINEPREFIX=${LX_WINEPREFIX};WINEARCH=${LX_WINEARCH};WINEDEBUG=-all" TIMEOUT 300)
  set_tests_properties(wine_prefix_down PROPERTIES FIXTURES_CLEANUP wine_prefix
    ENVIRONMENT "WINEPREFIX=${LX_WINEPREFIX};WINEDEBUG=-all")
endif()
