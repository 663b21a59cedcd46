list(APPEND TAKTWERK_CORE_SOURCES
  update/autostart.cpp
  update/install_paths.cpp
  update/scheduled_tasks.cpp
  update/task_xml.cpp
)
