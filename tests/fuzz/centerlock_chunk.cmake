qor_fuzz_target(centerlock_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/centerlock_chunk_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/effects/glaciate/effect_fallbacks.cpp LIBS fx_centerlock)
