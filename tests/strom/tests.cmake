list(APPEND CORE_TEST_SOURCES
  strom/electricity_test.cpp
)
