list(APPEND TAKTWERK_CORE_SOURCES
  ueberwachung/monitor_report.cpp
  ueberwachung/process_cost.cpp
  ueberwachung/sampler.cpp
  ueberwachung/temperature_alarm.cpp
  ueberwachung/verdict.cpp
  ueberwachung/write_day.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  ueberwachung/monitor_report_win.cpp
  ueberwachung/process_cost_win.cpp
  ueberwachung/sampler_win.cpp
)
