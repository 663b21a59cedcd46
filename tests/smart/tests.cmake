list(APPEND CORE_TEST_SOURCES
  smart/drive_reader_test.cpp
  smart/reliability_test.cpp
  smart/smart_decode_test.cpp
  smart/smart_files_test.cpp
  smart/smart_info_test.cpp
  smart/smart_report_test.cpp
  smart/smart_task_test.cpp
  smart/smart_thread_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  smart/smart_modes_test_win.cpp
)
