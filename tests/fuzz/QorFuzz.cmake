# qor_fuzz_target(<name> SOURCES ... [LIBS ...])
# Always builds <name>_seeds, a plain program that runs every file of
# tests/fuzz/corpus/<name>/ through the target, as a CTest test (so the seeds run
# under the sanitizers). With QOR_FUZZ on (clang), also builds <name>_fuzzer with libFuzzer.
function(qor_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  add_executable(${name}_seeds ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/seed_runner.cpp)
  target_link_libraries(${name}_seeds PRIVATE ${ARG_LIBS})
  add_test(NAME fuzz_seeds.${name} COMMAND ${name}_seeds ${corpus})
  set_tests_properties(fuzz_seeds.${name} PROPERTIES ENVIRONMENT "${QOR_TEST_ENV}" TIMEOUT 600)
  if(QOR_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
