# The knowledge-base tree of 10,000 prompts in 200 classes, against a QStandardItemModel holding
# the same rows and texts.
add_executable(bench_kb ${CMAKE_CURRENT_LIST_DIR}/bench_kb.cpp)
target_link_libraries(bench_kb PRIVATE talvane_ui benchmark::benchmark)
