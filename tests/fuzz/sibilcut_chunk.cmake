qor_fuzz_target(sibilcut_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/sibilcut_chunk_fuzz.cpp
  LIBS fx_sibilcut)
