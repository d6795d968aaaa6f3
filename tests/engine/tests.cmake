# Engine suites: one executable per unit; add a line for a new unit.
tivra_gtest(NAME random_test SOURCES engine/random_test.cpp LIBS engine)
tivra_gtest(NAME ca_lifecycle_test SOURCES engine/ca_lifecycle_test.cpp LIBS engine)
tivra_gtest(NAME seed_test SOURCES engine/seed_test.cpp LIBS engine)
tivra_gtest(NAME ca_file_test SOURCES engine/ca_file_test.cpp LIBS engine)
tivra_gtest(NAME experiment_file_test SOURCES engine/experiment_file_test.cpp LIBS engine)
tivra_gtest(NAME analog_test SOURCES engine/analog_test.cpp LIBS engine)
tivra_gtest(NAME generator_test SOURCES engine/generator_test.cpp LIBS engine)
tivra_gtest(NAME params_test SOURCES engine/params_test.cpp LIBS engine)
