# lx_fuzz_target(<name> SOURCES <files...> [LIBS <targets...>])
# The libFuzzer program fuzz_<name> (clang, -fsanitize=fuzzer,address,
# undefined) in the fuzz tree (scripts/build fuzz, LX_FUZZ=ON); in every other
# build it is nothing, so any folder may declare its targets. The sources
# define LLVMFuzzerTestOneInput and abort() on a wrong result. The committed
# seed corpus is fuzz/corpus/<name>/ (small files); `scripts/fuzz <name>
# SECONDS` runs it at length, and the CTest test fuzz_<name> (label fuzz)
# runs it for LX_FUZZ_SMOKE_SECONDS.
set(LX_FUZZ_SMOKE_SECONDS 15 CACHE STRING "Seconds each fuzz target runs in the test suite")

function(lx_fuzz_target name)
  if(NOT LX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(program fuzz_${name})
  add_executable(${program} ${F_SOURCES})
  target_link_libraries(${program} PRIVATE ${F_LIBS})
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  add_dependencies(lx_fuzz_targets ${program})
  set_property(GLOBAL APPEND PROPERTY LX_FUZZ_TARGET_NAMES ${name})
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz --no-build ${name} ${LX_FUZZ_SMOKE_SECONDS})
  math(EXPR timeout "${LX_FUZZ_SMOKE_SECONDS} * 4 + 60")
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout}
    ENVIRONMENT "LX_FUZZ_TREE=${CMAKE_BINARY_DIR}")
endfunction()
