# The Debian binary package: cpack -G DEB in the build directory writes
# qorvin-mirtal_<version>_<arch>.deb with the programs, their man pages, the
# library (shared and static), the headers, the CMake and pkg-config files, and
# the copyright file (the licence, in Debian's machine-readable form), all
# under /usr.

set(qm_maintainer "qorvin-mirtal project <maintainers@qorvin-mirtal.org>")
set(QM_PACKAGE_MAINTAINER "${qm_maintainer}" CACHE STRING "Maintainer field of the Debian package")
# Build trees configured before the project had an address hold a placeholder.
if(QM_PACKAGE_MAINTAINER MATCHES "@example\\.org>$")
  set_property(CACHE QM_PACKAGE_MAINTAINER PROPERTY VALUE "${qm_maintainer}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorvin-mirtal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qorvin-mirtal developers")
set(CPACK_PACKAGE_CONTACT "${QM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chinese text through 7-bit channels (HZ and KRV3)")
set(CPACK_PACKAGE_DESCRIPTION [=[qorvin encodes Big5, GB2312 or UTF-8 text into a seven-bit format that
passes mail, news and old gateways: GB characters in HZ sections, Big5
characters in KRV3 plane sections, ASCII as it is.  mirtal decodes it back
into Big5, GB2312 or UTF-8, converting characters between the two codes
where needed.  The package also holds the library behind both programs (GB/Big5
conversion, the encoder and the decoder) with its C headers, CMake package
and pkg-config file.]=])
# The Python package, when it is built, goes in the same package
# (/usr/lib/python3/dist-packages/qorvin_mirtal): its extension module is for
# the one Python version it was built with, which the package suggests; the
# programs and the library need no Python.
if(TARGET qm_python)
  string(REPLACE "." ";" qm_py_v "${QM_PYTHON_VERSION}")
  list(GET qm_py_v 0 qm_py_major)
  list(GET qm_py_v 1 qm_py_minor)
  math(EXPR qm_py_next "${qm_py_minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "python3 (>= ${QM_PYTHON_VERSION}), python3 (<< ${qm_py_major}.${qm_py_next})")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "  The Python package qorvin_mirtal
(for Python ${QM_PYTHON_VERSION}) gives the same conversions to Python, with codecs for the
seven-bit format.")
endif()
# Install into the staging tree through DESTDIR, so that CMAKE_INSTALL_PREFIX
# is /usr while the install rules run (the pkg-config file records it).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the ELF files (dpkg-shlibdeps, in dpkg-dev); a shlibs file and
# the ldconfig trigger for the shared library.
find_program(QM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# cpack --config CPackSourceConfig.cmake: the source tree without its builds.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "__pycache__")

include(CPack)
