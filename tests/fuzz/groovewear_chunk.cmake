qor_fuzz_target(groovewear_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/groovewear_chunk_fuzz.cpp
  LIBS fx_groovewear)
