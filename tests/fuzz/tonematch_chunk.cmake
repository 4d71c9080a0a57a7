qor_fuzz_target(tonematch_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/tonematch_chunk_fuzz.cpp
  LIBS fx_tonematch)
qor_fuzz_target(tonematch_fingerprint SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/tonematch_fingerprint_fuzz.cpp
  LIBS fx_tonematch)
qor_fuzz_target(tonematch_preset_store SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/tonematch_preset_store_fuzz.cpp
  LIBS fx_tonematch)
