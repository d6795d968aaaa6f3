# GUI suites run on Qt's offscreen platform (the GUI flag).
tivra_gtest(NAME panels_params_test SOURCES app/panels_params_test.cpp LIBS app_lib)
tivra_gtest(NAME panels_zap_test SOURCES app/panels_zap_test.cpp LIBS app_lib)
tivra_gtest(NAME panels_cycle_test SOURCES app/panels_cycle_test.cpp LIBS app_lib)
tivra_gtest(NAME panels_exp_test SOURCES app/panels_exp_test.cpp LIBS app_lib)
