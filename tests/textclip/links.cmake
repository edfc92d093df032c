# The clipboard exchange functions alone, over a pool of the test's own.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/texteditfield/textclip.cpp)
