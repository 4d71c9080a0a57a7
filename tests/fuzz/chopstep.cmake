set(chopstep_fallbacks ${CMAKE_SOURCE_DIR}/tests/effects/chopstep/effect_fallbacks.cpp)
qor_fuzz_target(chopstep_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/chopstep_chunk_fuzz.cpp ${chopstep_fallbacks}
  LIBS fx_chopstep)
qor_fuzz_target(chopstep_pattern_file SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/chopstep_pattern_file_fuzz.cpp
  ${chopstep_fallbacks} LIBS fx_chopstep)
