list(APPEND CORE_TEST_SOURCES
  update/autostart_test.cpp
  update/feed_test.cpp
  update/install_test.cpp
  update/scheduled_tasks_test.cpp
  update/task_xml_test.cpp
  update/update_check_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  update/autostart_test_win.cpp
  update/install_test_win.cpp
  update/update_test_win.cpp
)
