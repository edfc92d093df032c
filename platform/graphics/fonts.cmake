# Fonts of the graphics stand-in. FreeType reads the system's fonts where the
# build has it (the native lane); the two misc-fixed fonts are also copied
# uncompressed into the build tree, where our own PCF reader takes them on the
# target lane (which has neither FreeType nor zlib).
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(CV_FREETYPE QUIET IMPORTED_TARGET freetype2)
  endif()
endif()
if(CV_FREETYPE_FOUND)
  target_link_libraries(cvplatform PRIVATE PkgConfig::CV_FREETYPE)
  target_compile_definitions(cvplatform PRIVATE CV_HAVE_FREETYPE=1)
endif()

set(CV_MISC_FONT_DIR /usr/share/fonts/X11/misc)
set(CV_FONT_COPY_DIR ${CMAKE_BINARY_DIR}/fonts)
find_program(CV_GZIP gzip REQUIRED)
set(cv_font_copies)
foreach(font 8x13 6x13)
  set(src ${CV_MISC_FONT_DIR}/${font}.pcf.gz)
  set(dst ${CV_FONT_COPY_DIR}/${font}.pcf)
  if(EXISTS ${src})
    add_custom_command(OUTPUT ${dst}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CV_FONT_COPY_DIR}
      COMMAND sh -c "\"$0\" -dc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" ${CV_GZIP} ${src} ${dst}
      DEPENDS ${src}
      VERBATIM
      COMMENT "Unpacking ${font}.pcf for the built-in font reader")
    list(APPEND cv_font_copies ${dst})
  else()
    message(WARNING "${src} is missing (Debian package xfonts-base): the fixed fonts will not open")
  endif()
endforeach()
add_custom_target(cvfonts DEPENDS ${cv_font_copies})
add_dependencies(cvplatform cvfonts)
target_compile_definitions(cvplatform PRIVATE
  CV_MISC_FONT_DIR="${CV_MISC_FONT_DIR}"
  CV_FONT_COPY_DIR="${CV_FONT_COPY_DIR}"
  CV_SANS_FONT_FILE="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
