list(APPEND TAKTWERK_CORE_SOURCES
  programm/json_output.cpp
  programm/launch_options.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  programm/console_win.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  programm/gpu_modes_win.cpp
  programm/adlx_modes_win.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  programm/autostart_modes_win.cpp
  programm/cpu_modes_win.cpp
  programm/monitor_modes_win.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  programm/smart_modes_win.cpp
  programm/history_modes_win.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  programm/install_modes_win.cpp
)
