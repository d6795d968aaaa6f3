# Engine suites: one executable per unit; add a line for a new unit.
tivra_gtest(NAME random_test SOURCES engine/random_test.cpp LIBS engine)
