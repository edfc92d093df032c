# The round trip's functions over the real text model, without the classes
# of the library around them.
target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/texteditfield/textexternal.cpp)
target_link_libraries(test_${name} PRIVATE cvtexteditmodel)
