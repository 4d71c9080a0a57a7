qor_fuzz_target(curvebend_chunk SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/curvebend_chunk_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/tests/effects/curvebend/effect_fallbacks.cpp LIBS fx_curvebend)
