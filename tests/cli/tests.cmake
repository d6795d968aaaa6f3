# The headless runner, driven as a built binary.
tivra_gtest(NAME tivra_run_test TIMEOUT 60
  SOURCES cli/tivra_run_test.cpp ${PROJECT_SOURCE_DIR}/cli/terminal_host.cpp
  LIBS engine Qt6::Core Qt6::Gui)
target_compile_definitions(tivra_run_test PRIVATE TIVRA_RUN_PATH="$<TARGET_FILE:tivra-run>"
  TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(tivra_run_test tivra-run)
