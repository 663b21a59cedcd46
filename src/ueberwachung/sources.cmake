list(APPEND TAKTWERK_CORE_SOURCES
  ueberwachung/monitor_report.cpp
  ueberwachung/sampler.cpp
  ueberwachung/write_day.cpp
)
