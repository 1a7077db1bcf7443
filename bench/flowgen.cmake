# Deterministic flow-document generator, shared by the benchmarks and the screenshot tool.
add_library(talvane_flowgen STATIC
    ${CMAKE_CURRENT_LIST_DIR}/flowgen.h
    ${CMAKE_CURRENT_LIST_DIR}/flowgen.cpp
)
target_include_directories(talvane_flowgen PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(talvane_flowgen PUBLIC talvane_core)
