list(APPEND CORE_TEST_SOURCES
  verlauf/history_csv_test.cpp
  verlauf/history_ring_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/recorder_test_win.cpp
)
