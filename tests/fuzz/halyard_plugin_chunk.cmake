qor_fuzz_target(halyard_plugin_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/halyard_plugin_chunk_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/halyard/fake_plugin.cpp LIBS halyard)
target_include_directories(halyard_plugin_chunk_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/halyard)
if(TARGET halyard_plugin_chunk_fuzzer)
  target_include_directories(halyard_plugin_chunk_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/tests/halyard)
endif()
