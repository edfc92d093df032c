# Fonts of the graphics stand-in. Natively FreeType reads the system's fonts
# and fontconfig lists and resolves them. The target lane has neither (nor
# zlib): there the build's own copies stand in, made here:
#  - every ISO-8859-1 misc-fixed font of fonts.dir, unpacked, with a fonts.dir
#    of the copies, which our own PCF reader takes;
#  - families.txt, the machine's font families as fontconfig lists them.
# Both lanes unpack the files, so tests can compare the readers.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(CV_FREETYPE QUIET IMPORTED_TARGET freetype2)
    pkg_check_modules(CV_FONTCONFIG QUIET IMPORTED_TARGET fontconfig)
  endif()
endif()
if(CV_FREETYPE_FOUND)
  target_link_libraries(cvplatform PRIVATE PkgConfig::CV_FREETYPE)
  target_compile_definitions(cvplatform PRIVATE CV_HAVE_FREETYPE=1)
endif()
if(CV_FONTCONFIG_FOUND)
  target_link_libraries(cvplatform PRIVATE PkgConfig::CV_FONTCONFIG)
  target_compile_definitions(cvplatform PRIVATE CV_HAVE_FONTCONFIG=1)
endif()

set(CV_MISC_FONT_DIR /usr/share/fonts/X11/misc)
set(CV_FONT_COPY_DIR ${CMAKE_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${CV_FONT_COPY_DIR})
find_program(CV_GZIP gzip REQUIRED)

# The fixed fonts: fixedsmall.font's 6x13 and every ISO-8859-1 misc-fixed face.
set(cv_fixed_files 6x13.pcf.gz)
set(cv_fonts_dir_copy "")
if(EXISTS ${CV_MISC_FONT_DIR}/fonts.dir)
  file(STRINGS ${CV_MISC_FONT_DIR}/fonts.dir cv_fonts_dir_lines REGEX "^[^ ]+\\.pcf\\.gz -misc-fixed-.*-iso8859-1$")
  foreach(line ${cv_fonts_dir_lines})
    string(REGEX REPLACE "^([^ ]+)\\.gz (.*)$" "\\1 \\2" copied "${line}")
    string(APPEND cv_fonts_dir_copy "${copied}\n")
    string(REGEX REPLACE " .*$" "" file "${line}")
    list(APPEND cv_fixed_files ${file})
  endforeach()
else()
  message(WARNING "${CV_MISC_FONT_DIR}/fonts.dir is missing (Debian package xfonts-base): the fixed fonts will not open")
endif()
list(REMOVE_DUPLICATES cv_fixed_files)
file(CONFIGURE OUTPUT ${CV_FONT_COPY_DIR}/fonts.dir CONTENT "${cv_fonts_dir_copy}")

set(cv_font_copies)
foreach(gz ${cv_fixed_files})
  string(REGEX REPLACE "\\.gz$" "" font ${gz})
  set(src ${CV_MISC_FONT_DIR}/${gz})
  set(dst ${CV_FONT_COPY_DIR}/${font})
  if(EXISTS ${src})
    add_custom_command(OUTPUT ${dst}
      COMMAND sh -c "\"$0\" -dc \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" ${CV_GZIP} ${src} ${dst}
      DEPENDS ${src}
      VERBATIM
      COMMENT "Unpacking ${font} for the built-in font reader")
    list(APPEND cv_font_copies ${dst})
  endif()
endforeach()

# The families, one a line, in the order AvailFonts lists them.
find_program(CV_FC_LIST fc-list)
set(cv_families "")
if(CV_FC_LIST)
  execute_process(COMMAND ${CV_FC_LIST} : family OUTPUT_VARIABLE cv_fc_out RESULT_VARIABLE cv_fc_rc)
  if(cv_fc_rc EQUAL 0)
    string(REPLACE "," "\n" cv_fc_out "${cv_fc_out}")
    string(REPLACE ";" "" cv_fc_out "${cv_fc_out}")
    string(REPLACE "\n" ";" cv_family_list "${cv_fc_out}")
    list(REMOVE_ITEM cv_family_list "")
    list(REMOVE_DUPLICATES cv_family_list)
    list(SORT cv_family_list COMPARE STRING CASE SENSITIVE)
    foreach(f ${cv_family_list})
      string(APPEND cv_families "${f}\n")
    endforeach()
  endif()
else()
  message(WARNING "fc-list is missing (Debian package fontconfig): the target lane lists no scalable fonts")
endif()
file(CONFIGURE OUTPUT ${CV_FONT_COPY_DIR}/families.txt CONTENT "${cv_families}")

add_custom_target(cvfonts DEPENDS ${cv_font_copies})
add_dependencies(cvplatform cvfonts)
target_compile_definitions(cvplatform PRIVATE
  CV_MISC_FONT_DIR="${CV_MISC_FONT_DIR}"
  CV_FONT_COPY_DIR="${CV_FONT_COPY_DIR}"
  CV_SANS_FONT_FILE="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
