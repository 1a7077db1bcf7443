add_executable(bench_voice ${CMAKE_CURRENT_LIST_DIR}/bench_voice.cpp)
target_link_libraries(bench_voice PRIVATE talvane_core benchmark::benchmark)
# talvane-cli import-voice refusing sparse files of 1 GB and 4.5 GB, against a header read.
add_executable(bench_voice_refusal ${CMAKE_CURRENT_LIST_DIR}/bench_voice_refusal.cpp)
target_link_libraries(bench_voice_refusal PRIVATE benchmark::benchmark)
target_compile_definitions(bench_voice_refusal PRIVATE TALVANE_CLI="$<TARGET_FILE:talvane-cli>")
add_dependencies(bench_voice_refusal talvane-cli)
