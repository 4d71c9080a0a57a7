qor_fuzz_target(grimedrive_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/grimedrive_chunk_fuzz.cpp
  LIBS fx_grimedrive)
