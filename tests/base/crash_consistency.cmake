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
