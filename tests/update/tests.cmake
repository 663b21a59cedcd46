list(APPEND CORE_TEST_SOURCES
  update/autostart_test.cpp
  update/scheduled_tasks_test.cpp
  update/task_xml_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  update/autostart_test_win.cpp
)
