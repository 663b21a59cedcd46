list(APPEND CORE_TEST_SOURCES
  energie/cpu_plan_test.cpp
  energie/cpu_profile_test.cpp
  energie/power_plan_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  energie/cpu_plan_test_win.cpp
)
