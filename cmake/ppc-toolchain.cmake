# 32-bit big-endian PowerPC (Debian's powerpc-linux-gnu cross compilers).
#
# The baseline is a G3 (-mcpu=750): the binaries must run on machines without
# a vector unit. Only the sources marked with cv_altivec_source() (see
# cmake/altivec.cmake) are built for the G4's AltiVec unit, and the code that
# calls into them checks the unit is there at run time.
#
# Target binaries run through qemu-user; binfmt is not set up, so the emulator
# is named explicitly. It emulates a G4 so the AltiVec paths are exercised.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(CV_PPC_TRIPLE powerpc-linux-gnu)
set(CV_PPC_SYSROOT /usr/${CV_PPC_TRIPLE})

set(CMAKE_C_COMPILER ${CV_PPC_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CV_PPC_TRIPLE}-g++)

# Large-file interfaces throughout: without them 32-bit glibc fails stat()
# and readdir() with EOVERFLOW on files over 2 GiB or with 64-bit inode
# numbers and directory offsets, which a 64-bit kernel hands out (under
# qemu-user every ext4 directory fails readdir this way).
set(CMAKE_C_FLAGS_INIT "-mcpu=750 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=750 -D_FILE_OFFSET_BITS=64")

set(CMAKE_FIND_ROOT_PATH ${CV_PPC_SYSROOT})
# Libraries cross-built for the target into the build tree (libjpeg by
# scripts/lane-ppc.sh) are found like the sysroot's own, e.g. by
# find_package(JPEG).
if(CV_PPC_JPEG_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CV_PPC_JPEG_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CV_QEMU_PPC qemu-ppc REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CV_QEMU_PPC} -cpu 7400 -L ${CV_PPC_SYSROOT})
