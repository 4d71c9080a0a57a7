qor_fuzz_target(bandwide_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/bandwide_chunk_fuzz.cpp
  LIBS fx_bandwide)
