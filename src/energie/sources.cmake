list(APPEND TAKTWERK_CORE_SOURCES
  energie/cpu_plan.cpp
  energie/cpu_profile.cpp
  energie/power_plan.cpp
)
