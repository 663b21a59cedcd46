list(APPEND CORE_TEST_SOURCES
  base/log_rotation_test.cpp
  base/settings_store_test.cpp
  base/system_test.cpp
  base/text_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  base/freed_heap_test_win.cpp
  base/process_test_win.cpp
)
