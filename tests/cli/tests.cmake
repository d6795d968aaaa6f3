# The headless runner, driven as a built binary.
tivra_gtest(NAME tivra_run_test TIMEOUT 60
  SOURCES cli/tivra_run_test.cpp ${PROJECT_SOURCE_DIR}/cli/terminal_host.cpp
  LIBS engine Qt6::Core Qt6::Gui)
target_compile_definitions(tivra_run_test PRIVATE TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>"
  TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(tivra_run_test tivra-run)

# The runner's settings, statistics and speed-ups, against the same changes
# made in this process.
tivra_gtest(NAME tivra_run_instrument_test
  SOURCES cli/tivra_run_instrument_test.cpp ${PROJECT_SOURCE_DIR}/cli/terminal_host.cpp
    ${PROJECT_SOURCE_DIR}/cli/set_keys.cpp ${PROJECT_SOURCE_DIR}/cli/state_json.cpp
  LIBS engine Qt6::Core Qt6::Gui)
target_compile_definitions(tivra_run_instrument_test PRIVATE
  TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>" TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(tivra_run_instrument_test tivra-run)

# Golden runs of the built runner against tests/data (see tests/data/README.md).
tivra_gtest(NAME golden_test SOURCES cli/golden_test.cpp LIBS Qt6::Core Qt6::Gui)
target_compile_definitions(golden_test PRIVATE TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>"
  TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(golden_test tivra-run)

include(GNUInstallDirs)
# cmake --install puts tivra-run into the binary folder of the prefix, and it runs from there.
set(install_check ${CMAKE_CURRENT_BINARY_DIR}/work/install_check)
add_test(NAME tivra_run_installs
  COMMAND sh -c "rm -rf '${install_check}' && '${CMAKE_COMMAND}' --install '${PROJECT_BINARY_DIR}' --prefix '${install_check}' >/dev/null && '${install_check}/${CMAKE_INSTALL_BINDIR}/tivra-run' --version")
set_tests_properties(tivra_run_installs PROPERTIES PASS_REGULAR_EXPRESSION "^tivra-run [0-9]")

# Movies from the runner, read back against its PNG of the same tick.
tivra_gtest(NAME movie_run_test SOURCES cli/movie_run_test.cpp LIBS Qt6::Core Qt6::Gui)
target_compile_definitions(movie_run_test PRIVATE TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>"
  TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(movie_run_test tivra-run)
