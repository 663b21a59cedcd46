list(APPEND CORE_TEST_SOURCES
  cpu/cpu_monitor_test.cpp
  cpu/cpu_sets_test.cpp
)
