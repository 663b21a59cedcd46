list(APPEND CORE_TEST_SOURCES
  ueberwachung/monitor_report_test.cpp
  ueberwachung/process_cost_test.cpp
  ueberwachung/sampler_test.cpp
  ueberwachung/temperature_alarm_test.cpp
  ueberwachung/verdict_test.cpp
  ueberwachung/write_day_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/monitor_modes_test_win.cpp
)
