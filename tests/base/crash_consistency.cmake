# Crash consistency of the atomic write: a writer child, killed at random
# moments by a test in the same build (natively with SIGKILL, in the Windows
# build under Wine with TerminateProcess).
add_executable(atomic_writer base/atomic_writer_main.cpp base/crash_content.cpp)
target_link_libraries(atomic_writer PRIVATE taktwerk_core)
target_include_directories(atomic_writer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(crash_consistency_tests base/crash_consistency_test.cpp base/crash_content.cpp)
target_link_libraries(crash_consistency_tests PRIVATE taktwerk_core GTest::gtest_main)
target_include_directories(crash_consistency_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(crash_consistency_tests atomic_writer)
if(WIN32)
  # Under Wine the writer is reached through drive Z:.
  string(REPLACE "/" "\\\\" atomic_writer_path "Z:${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/atomic_writer.exe")
else()
  set(atomic_writer_path "$<TARGET_FILE:atomic_writer>")
endif()
target_compile_definitions(crash_consistency_tests PRIVATE "TAKTWERK_ATOMIC_WRITER=\"${atomic_writer_path}\"")
# One entry per file kind, so ctest can run them side by side.
add_test(NAME crash_consistency.settings COMMAND crash_consistency_tests --gtest_filter=*.Settings*)
add_test(NAME crash_consistency.profile COMMAND crash_consistency_tests --gtest_filter=*.Profile*)
add_test(NAME crash_consistency.safety_net COMMAND crash_consistency_tests --gtest_filter=*.SafetyNet*)

# The shared log under two processes appending at once across a rotation,
# in both builds: two appender children started by the test.
add_executable(log_appender base/log_appender_main.cpp)
target_link_libraries(log_appender PRIVATE taktwerk_core)

add_executable(shared_log_tests base/shared_log_test.cpp)
target_link_libraries(shared_log_tests PRIVATE taktwerk_core GTest::gtest_main)
target_include_directories(shared_log_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shared_log_tests log_appender)
if(WIN32)
  string(REPLACE "/" "\\\\" log_appender_path "Z:${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/log_appender.exe")
else()
  set(log_appender_path "$<TARGET_FILE:log_appender>")
endif()
target_compile_definitions(shared_log_tests PRIVATE "TAKTWERK_LOG_APPENDER=\"${log_appender_path}\"")
add_test(NAME shared_log COMMAND shared_log_tests)
if(NOT WIN32)
  set_tests_properties(shared_log PROPERTIES ENVIRONMENT "${TAKTWERK_LEAK_CHECK}")
endif()
