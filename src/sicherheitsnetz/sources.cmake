list(APPEND TAKTWERK_CORE_SOURCES
  sicherheitsnetz/safety_net.cpp
  sicherheitsnetz/safety_net_file.cpp
  sicherheitsnetz/safety_net_texts.cpp
)
