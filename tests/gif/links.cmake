# The codec's internal units are tested directly; the fuzz target's entry is
# replayed over its corpus.
target_link_libraries(test_${name} PRIVATE cvgifcore)
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/gif_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_LIB_DIR="${CV_LIB_DIR}"
  CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/gif")
