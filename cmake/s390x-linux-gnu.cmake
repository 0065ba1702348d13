# Cross-build for big-endian s390x Linux and run the tests under qemu-user.
# Debian: g++-s390x-linux-gnu qemu-user
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUORL_QEMU qemu-s390x REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORL_QEMU} -L /usr/s390x-linux-gnu)

# zlib for s390x: the distribution's zlib1g-dev:s390x, unpacked by .ci/run
# into a root of its own (Debian: apt-get download zlib1g-dev:s390x;
# dpkg-deb -x zlib1g-dev_*_s390x.deb /opt/zlib-s390x). Installed as a
# foreign architecture it would need the same version as the host's zlib,
# which the security updates do not always give s390x.
list(APPEND CMAKE_FIND_ROOT_PATH /opt/zlib-s390x)
