# The knowledge-base tree of 10,000 prompts in 200 classes, against a QStandardItemModel holding
# the same rows and texts; its edits, deletions and undo at up to 50,000 prompts, against
# QStandardItemModels holding the rows they touch.
add_executable(bench_kb ${CMAKE_CURRENT_LIST_DIR}/bench_kb.cpp)
target_link_libraries(bench_kb PRIVATE talvane_ui benchmark::benchmark)
