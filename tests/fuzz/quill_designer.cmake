qor_fuzz_target(quill_designer SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/quill_designer_fuzz.cpp LIBS quill)
