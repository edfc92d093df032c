target_link_libraries(test_${name} PRIVATE cvgophertext cvpages)
# The fuzz target's entry, replayed over its corpus.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/gopher_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1 CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/gopher")
