list(APPEND TAKTWERK_CORE_SOURCES
  tray/adl_tray_driver.cpp
  tray/monitoring_tick.cpp
  tray/recorder_tick.cpp
  tray/temperature_alarms.cpp
  tray/tray_icon.cpp
  tray/tray_safety_net.cpp
  tray/tray_state.cpp
  tray/watch_cycle.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  tray/tray_win.cpp
)
