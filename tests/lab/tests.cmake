# The headless kit: labs side by side, the options of a run.
tivra_gtest(NAME lab_test THREADS SOURCES lab/side_by_side_test.cpp lab/run_options_test.cpp
  lab/set_keys_test.cpp
  LIBS lab)
target_compile_definitions(lab_test PRIVATE TIVRA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
