# The four control panels; app/CMakeLists.txt adds these to app_lib.
set(TIVRA_PANEL_SOURCES
  panels/panel_view.h
  panels/panel_view.cpp
  panels/params.h
  panels/params.cpp
  panels/zap.h
  panels/zap.cpp
  panels/cycle.h
  panels/cycle.cpp
  panels/exp.h
  panels/exp.cpp
  panels/panels.cpp
)
