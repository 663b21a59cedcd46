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
