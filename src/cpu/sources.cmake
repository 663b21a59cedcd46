list(APPEND TAKTWERK_CORE_SOURCES
  cpu/cpu_monitor.cpp
  cpu/cpu_sets.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  cpu/cpu_monitor_win.cpp
  cpu/cpu_sets_win.cpp
)
