list(APPEND CORE_TEST_SOURCES
  adl/adl_sim_test.cpp
  adl/adl_binding_test.cpp
  adl/adlx_connect_test.cpp
  adl/adlx_fake.cpp
  adl/adlx_sim_test.cpp
  adl/adlx_tuning_test.cpp
  adl/gpu_cards_test.cpp
)
list(APPEND WINDOWS_TEST_SOURCES
  e2e/gpu_modes_test_win.cpp
  e2e/adlx_apply_test_win.cpp
  adl/atiadlxx_dll_test_win.cpp
  adl/amdadlx64_dll_test_win.cpp
)
