list(APPEND CORE_TEST_SOURCES
  tray/monitoring_tick_test.cpp
  tray/recorder_tick_test.cpp
  tray/tray_icon_test.cpp
  tray/watch_cycle_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/tray_test_win.cpp
)
