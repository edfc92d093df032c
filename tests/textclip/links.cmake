# The clipboard exchange functions alone, over a pool of the test's own.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/texteditfield/textclip.cpp)
# The clipboard reader's fuzz target, replayed over its corpus.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/textclip_fuzz.cpp)
target_compile_definitions(test_${name} PRIVATE CV_FUZZ_NO_MAIN=1 CV_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus/textclip")
