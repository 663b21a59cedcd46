list(APPEND CORE_TEST_SOURCES
  programm/launch_options_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/command_line_test_win.cpp
)
