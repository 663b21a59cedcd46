list(APPEND TAKTWERK_CORE_SOURCES
  smart/drive_reader.cpp
  smart/reliability.cpp
  smart/smart_decode.cpp
  smart/smart_files.cpp
  smart/smart_info.cpp
  smart/smart_report.cpp
  smart/smart_task.cpp
  smart/smart_thread.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  smart/drive_access_win.cpp
  smart/smart_win.cpp
)
