qor_fuzz_target(halyard_settings SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/halyard_settings_fuzz.cpp LIBS halyard)
