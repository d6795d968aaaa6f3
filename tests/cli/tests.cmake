# The headless runner, driven as a built binary.
tivra_gtest(NAME tivra_run_test
  SOURCES cli/tivra_run_test.cpp ${PROJECT_SOURCE_DIR}/cli/terminal_host.cpp
  LIBS engine Qt6::Core Qt6::Gui)
target_compile_definitions(tivra_run_test PRIVATE TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>"
  TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(tivra_run_test tivra-run)

# Golden runs of the built runner against tests/data (see tests/data/README.md).
tivra_gtest(NAME golden_test SOURCES cli/golden_test.cpp LIBS Qt6::Core Qt6::Gui)
target_compile_definitions(golden_test PRIVATE TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>"
  TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(golden_test tivra-run)
