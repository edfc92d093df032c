# The URL resolving fuzz target's entry, replayed over its corpus.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/resolveurl_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1 CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/resolveurl")
