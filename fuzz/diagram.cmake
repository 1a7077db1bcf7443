# The argument splitter works on plain bytes, so its file is built straight into the fuzzer.
talvane_add_fuzzer(fuzz_split_arguments
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_split_arguments.cpp
    ${PROJECT_SOURCE_DIR}/src/diagram/argumentfields.cpp)
