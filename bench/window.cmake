# The real main window offscreen over 10,000 and 100,000 nodes and 50,000 knowledge-base prompts
# (click, drag step, property and knowledge-base edits, save, close, peak memory, history per
# step), each beside a plain-Qt or RapidJSON floor. The scripted prompts answer every question.
add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/bench_window.cpp
               ${PROJECT_SOURCE_DIR}/tests/common/scriptedprompts.cpp)
target_include_directories(bench_window PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
target_link_libraries(bench_window PRIVATE talvane_app talvane_flowgen Qt::Test
                      benchmark::benchmark)
