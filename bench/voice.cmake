add_executable(bench_voice ${CMAKE_CURRENT_LIST_DIR}/bench_voice.cpp)
target_link_libraries(bench_voice PRIVATE talvane_core benchmark::benchmark)
