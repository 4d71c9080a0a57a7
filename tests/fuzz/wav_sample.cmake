qor_fuzz_target(wav_sample SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/wav_sample_fuzz.cpp LIBS fx_groovewear)
# The twelve files the effect carries, as made at build time.
add_test(NAME fuzz_seeds.wav_sample_sounds COMMAND wav_sample_seeds ${GROOVEWEAR_SOUND_DIR}/Sounds)
set_tests_properties(fuzz_seeds.wav_sample_sounds PROPERTIES ENVIRONMENT "${QOR_TEST_ENV}" TIMEOUT 600)
