# The four control panels; app/CMakeLists.txt adds these to app_lib.
set(TIVRA_PANEL_SOURCES
  panels/panels.cpp
)
