# The sound input's test writes its sound files with libsndfile and drives
# the live path through a probe run in a child process (ALSA reads HOME's
# .asoundrc once per process).
add_executable(alsa_capture_probe ${CMAKE_CURRENT_SOURCE_DIR}/alsa_capture_probe.cpp)
target_link_libraries(alsa_capture_probe PRIVATE vowel_sound Threads::Threads)

target_link_libraries(sound_input_test PRIVATE vowel_sound PkgConfig::VOWEL_SNDFILE)
target_compile_definitions(sound_input_test PRIVATE ALSA_CAPTURE_PROBE="$<TARGET_FILE:alsa_capture_probe>")
add_dependencies(sound_input_test alsa_capture_probe)
if(TARGET parser_test)
  target_link_libraries(parser_test PRIVATE vowel_lang)
endif()
if(TARGET evaluator_test)
  pkg_check_modules(VOWEL_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  target_link_libraries(evaluator_test PRIVATE vowel_lang PkgConfig::VOWEL_TEST_SNDFILE util)
endif()
# What the fuzz targets found: statements through the evaluator, sound files
# through the sound input.
if(TARGET fuzz_regression_test)
  target_link_libraries(fuzz_regression_test PRIVATE vowel_lang vowel_sound PkgConfig::VOWEL_SNDFILE)
endif()
