list(APPEND TAKTWERK_CORE_SOURCES
  base/app_paths.cpp
  base/command_line.cpp
  base/log.cpp
  base/paths.cpp
  base/settings_store.cpp
  base/system.cpp
  base/text.cpp
  base/time_stamp.cpp
)
# The system layer under the core: files, environment, clock.
if(WIN32)
  list(APPEND TAKTWERK_CORE_SOURCES base/system_win.cpp base/wide_win.cpp)
else()
  list(APPEND TAKTWERK_CORE_SOURCES base/system_posix.cpp)
endif()
list(APPEND TAKTWERK_WINDOWS_SOURCES
  base/counters_win.cpp
  base/own_windows_win.cpp
  base/process_win.cpp
  base/system_tools_win.cpp
)
