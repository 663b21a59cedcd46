list(APPEND TAKTWERK_CORE_SOURCES
  energie/cpu_plan.cpp
  energie/cpu_profile.cpp
  energie/cpu_sets.cpp
  energie/power_plan.cpp
)
list(APPEND TAKTWERK_WINDOWS_SOURCES
  energie/cpu_sets_win.cpp
)
