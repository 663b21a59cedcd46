list(APPEND CORE_TEST_SOURCES
  programm/json_output_test.cpp
  programm/launch_options_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/command_line_test_win.cpp
  e2e/json_modes_test_win.cpp
)
