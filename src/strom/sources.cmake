list(APPEND TAKTWERK_CORE_SOURCES
  strom/electricity.cpp
)
