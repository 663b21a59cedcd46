list(APPEND CORE_TEST_SOURCES
  base/scheduled_tasks_test.cpp
  base/settings_store_test.cpp
  base/system_test.cpp
  base/task_xml_test.cpp
  base/text_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  base/process_test_win.cpp
)
