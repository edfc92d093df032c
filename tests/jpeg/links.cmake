# The CMYK and YCCK fixtures are written with the compress API of the same
# libjpeg the codec uses.
target_link_libraries(test_${name} PRIVATE cvjpeglib)
