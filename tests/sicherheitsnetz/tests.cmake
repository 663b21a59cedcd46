list(APPEND CORE_TEST_SOURCES
  sicherheitsnetz/safety_net_test.cpp
)
