# The front ends' shared logic without Qt: the panels' logic through a fake
# view, the undo stack, the mouse tools, the pace of the run and the value
# texts. No display and no Qt needed.
tivra_gtest(NAME panels_params_test SOURCES ui/panels_params_test.cpp LIBS ui)
tivra_gtest(NAME panels_zap_test SOURCES ui/panels_zap_test.cpp LIBS ui)
tivra_gtest(NAME panels_cycle_test SOURCES ui/panels_cycle_test.cpp LIBS ui)
tivra_gtest(NAME panels_exp_test SOURCES ui/panels_exp_test.cpp LIBS ui)
tivra_gtest(NAME panels_analysis_test SOURCES ui/panels_analysis_test.cpp LIBS ui)
tivra_gtest(NAME mouse_tools_test SOURCES ui/mouse_tools_test.cpp LIBS ui)
tivra_gtest(NAME label_text_test SOURCES ui/label_text_test.cpp LIBS ui)
tivra_gtest(NAME pacer_test SOURCES ui/pacer_test.cpp LIBS ui)
tivra_gtest(NAME undo_stack_test SOURCES ui/undo_stack_test.cpp LIBS ui)
