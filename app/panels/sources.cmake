# The control panels' Qt dialogs; app/CMakeLists.txt adds these to app_lib.
# Their logic, without Qt, is in ui/panels.
set(TIVRA_PANEL_SOURCES
  panels/qt_panel_view.h
  panels/qt_panel_view.cpp
  panels/params_panel.h
  panels/params_panel.cpp
  panels/rule_editor.h
  panels/rule_editor.cpp
  panels/zap_panel.h
  panels/zap_panel.cpp
  panels/cycle_panel.h
  panels/cycle_panel.cpp
  panels/exp_panel.h
  panels/exp_panel.cpp
  panels/analysis_panel.h
  panels/analysis_panel.cpp
  panels/panels.cpp
)
