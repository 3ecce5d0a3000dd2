# Installation of the two programs, their man pages and the library, the
# uninstall target, and the Debian package.  Included once, at the end of the
# top-level CMakeLists.txt, when every target of the tree exists.
#
# The library that other programs link is one library, libqorvin-mirtal, made
# of the three static targets of the tree (b2g, qorvin_engine, mirtal_engine),
# as a static archive and as a shared object with a soname.  The programs and
# the tests link those three targets directly.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(CheckLinkerFlag)

# The soname's number.  Raise it with every change that breaks the binary
# interface of the shared library (a changed struct, a removed or changed
# entry point), whatever the project's version says.
set(QM_SOVERSION 1)
# The shared object's file: the soname's number, then the project's minor and
# patch numbers (libqorvin-mirtal.so.1.3.0 for 0.3.0), so that its name begins
# with the soname and a later release of one soname has a higher number (the
# soname's number goes up with the project's major one).
set(QM_LIB_VERSION ${QM_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(QM_LIB_NAME qorvin-mirtal)
set(QM_PACKAGE QorvinMirtal)
set(QM_INCLUDE_SUBDIR qorvin-mirtal)
set(QM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${QM_PACKAGE})
set(QM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QM_LIB_NAME})

# The public headers.  The internal headers (include/internal) are not installed.
set(QM_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/include/qm_codes.h
  ${PROJECT_SOURCE_DIR}/include/b2g.h
  ${PROJECT_SOURCE_DIR}/include/qorvin.h
  ${PROJECT_SOURCE_DIR}/include/mirtal.h
  ${PROJECT_BINARY_DIR}/include/qm_version.h)

configure_file(${CMAKE_CURRENT_LIST_DIR}/qm_version.h.in
  ${PROJECT_BINARY_DIR}/include/qm_version.h @ONLY)

# --- the library --------------------------------------------------------------

# The targets whose objects make up the library; their own CMakeLists.txt list
# their sources.  Position-independent, so that the shared object can take
# them (the programs that link them come out the same: they are linked as
# position-independent executables either way).
set(QM_LIBRARY_PARTS b2g qorvin_engine mirtal_engine)
set_target_properties(${QM_LIBRARY_PARTS} PROPERTIES POSITION_INDEPENDENT_CODE ON)
set(qm_objects)
foreach(part IN LISTS QM_LIBRARY_PARTS)
  list(APPEND qm_objects $<TARGET_OBJECTS:${part}>)
endforeach()

# The shared object is linked from the parts' objects, with the tree's
# link-time optimisation when it is on.
add_library(qm_lib_shared SHARED ${qm_objects})

# The archive holds machine code only: an archive of link-time objects links
# only with the very compiler that made it.  Without link-time optimisation it
# takes the parts' objects too; with it, their sources are compiled once more.
if(NOT CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  add_library(qm_lib_static STATIC ${qm_objects})
else()
  add_library(qm_lib_static STATIC)
  foreach(part IN LISTS QM_LIBRARY_PARTS)
    get_target_property(dir ${part} SOURCE_DIR)
    get_target_property(srcs ${part} SOURCES)
    foreach(src IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${dir}")
      target_sources(qm_lib_static PRIVATE "${src}")
    endforeach()
    foreach(prop IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      set_property(TARGET qm_lib_static APPEND PROPERTY ${prop} $<TARGET_PROPERTY:${part},${prop}>)
    endforeach()
  endforeach()
  set_target_properties(qm_lib_static PROPERTIES
    INTERPROCEDURAL_OPTIMIZATION OFF POSITION_INDEPENDENT_CODE ON)
  # A source that a part generates is made before it is compiled here.
  add_dependencies(qm_lib_static ${QM_LIBRARY_PARTS})
endif()

set_target_properties(qm_lib_shared PROPERTIES
  OUTPUT_NAME ${QM_LIB_NAME} EXPORT_NAME qorvin_mirtal
  VERSION ${QM_LIB_VERSION} SOVERSION ${QM_SOVERSION})
set_target_properties(qm_lib_static PROPERTIES
  OUTPUT_NAME ${QM_LIB_NAME} EXPORT_NAME qorvin_mirtal_static)
foreach(lib IN ITEMS qm_lib_shared qm_lib_static)
  target_include_directories(${lib} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include;${PROJECT_BINARY_DIR}/include>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${QM_INCLUDE_SUBDIR}>")
endforeach()
# The archive's C++ code needs the C++ runtime library (static guards, the
# unwinder's personality), which a C program's link leaves out: name what the
# C++ compiler links beyond what the C compiler does, for C links only, as the
# pkg-config file's Libs.private does.
set(qm_cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM qm_cxx_runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_DUPLICATES qm_cxx_runtime)
target_link_libraries(qm_lib_static INTERFACE "$<$<LINK_LANGUAGE:C>:${qm_cxx_runtime}>")
add_library(${QM_PACKAGE}::qorvin_mirtal ALIAS qm_lib_shared)
add_library(${QM_PACKAGE}::qorvin_mirtal_static ALIAS qm_lib_static)

# The shared object exports the C entry points of the headers and nothing else.
set(qm_map ${CMAKE_CURRENT_LIST_DIR}/qorvin-mirtal.map)
check_linker_flag(C "-Wl,--version-script=${qm_map}" QM_LINKER_HAS_VERSION_SCRIPT)
if(QM_LINKER_HAS_VERSION_SCRIPT)
  target_link_options(qm_lib_shared PRIVATE "-Wl,--version-script=${qm_map}")
  set_property(TARGET qm_lib_shared APPEND PROPERTY LINK_DEPENDS ${qm_map})
endif()

# --- man pages ------------------------------------------------------------------

find_program(QM_GZIP gzip)
set(qm_man_pages)
foreach(page IN ITEMS qorvin.1 mirtal.1)
  set(src ${PROJECT_SOURCE_DIR}/docs/${page})
  if(QM_GZIP)
    set(out ${PROJECT_BINARY_DIR}/docs/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
      COMMAND ${QM_GZIP} -9nc ${src} > ${out}
      DEPENDS ${src} VERBATIM)
    list(APPEND qm_man_pages ${out})
  else()
    list(APPEND qm_man_pages ${src})
  endif()
endforeach()
add_custom_target(qm_man_pages ALL DEPENDS ${qm_man_pages})

# --- install rules --------------------------------------------------------------

# cpack installs into a staging tree of its own, below _CPack_Packages; the
# rules below tell such an install from one by cmake --install.
install(CODE "
  set(QM_INSTALL_FOR_PACKAGE OFF)
  if(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" MATCHES \"/_CPack_Packages/\")
    set(QM_INSTALL_FOR_PACKAGE ON)
  endif()
")

install(TARGETS qorvin mirtal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${qm_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${QM_DOC_DIR})
# The licences: LICENSE, and LICENSES/ with those of the data that the tables
# are derived from, in an install from source; in the Debian package, the
# copyright file that Debian asks for, made from them.  NOTICE in both.
set(qm_data_licences "\"${PROJECT_SOURCE_DIR}/LICENSES/Unicode.txt\""
  "\"${PROJECT_SOURCE_DIR}/LICENSES/Apache-2.0.txt\"")
list(JOIN qm_data_licences " " qm_data_licences)
install(CODE "
  set(qm_doc_dir \"${QM_DOC_DIR}\")
  if(NOT IS_ABSOLUTE \"\${qm_doc_dir}\")
    set(qm_doc_dir \"\${CMAKE_INSTALL_PREFIX}/\${qm_doc_dir}\")
  endif()
  if(QM_INSTALL_FOR_PACKAGE)
    file(INSTALL DESTINATION \"\${qm_doc_dir}\" TYPE FILE FILES \"${PROJECT_BINARY_DIR}/copyright\")
  else()
    file(INSTALL DESTINATION \"\${qm_doc_dir}\" TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/LICENSE\")
    file(INSTALL DESTINATION \"\${qm_doc_dir}/LICENSES\" TYPE FILE FILES ${qm_data_licences})
  endif()
  file(INSTALL DESTINATION \"\${qm_doc_dir}\" TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/NOTICE\")
")
install(TARGETS qm_lib_shared qm_lib_static EXPORT ${QM_PACKAGE}Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${QM_INCLUDE_SUBDIR})
install(FILES ${QM_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${QM_INCLUDE_SUBDIR})

# The Python package (python/), when it is built: its directory relative to
# the prefix is chosen at install time, lib/python3/dist-packages under /usr
# (the Debian package) for Debian's interpreter, else QM_PYTHON_DIR_OTHER
# (python/CMakeLists.txt), unless QM_PYTHON_INSTALL_DIR names one.
if(TARGET qm_python)
  set(qm_py_files)
  foreach(f IN LISTS QM_PYTHON_FILES)
    list(APPEND qm_py_files "\"${PROJECT_SOURCE_DIR}/python/${QM_PYTHON_PACKAGE}/${f}\"")
  endforeach()
  list(JOIN qm_py_files " " qm_py_files)
  install(CODE "
    set(qm_py_dir \"${QM_PYTHON_INSTALL_DIR}\")
    if(qm_py_dir STREQUAL \"\" AND CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(qm_py_dir \"${QM_PYTHON_DIR_USR}\")
    elseif(qm_py_dir STREQUAL \"\")
      set(qm_py_dir \"${QM_PYTHON_DIR_OTHER}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${qm_py_dir}\")
      set(qm_py_dir \"\${CMAKE_INSTALL_PREFIX}/\${qm_py_dir}\")
    endif()
    file(INSTALL DESTINATION \"\${qm_py_dir}/${QM_PYTHON_PACKAGE}\" TYPE FILE FILES ${qm_py_files})
    file(INSTALL DESTINATION \"\${qm_py_dir}/${QM_PYTHON_PACKAGE}\" TYPE MODULE
      FILES \"$<TARGET_FILE:qm_python>\")
  ")
endif()

# CMake package: find_package(QorvinMirtal) gives QorvinMirtal::qorvin_mirtal
# (shared) and QorvinMirtal::qorvin_mirtal_static.
install(EXPORT ${QM_PACKAGE}Targets NAMESPACE ${QM_PACKAGE}:: DESTINATION ${QM_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/${QM_PACKAGE}Config.cmake.in
  ${PROJECT_BINARY_DIR}/${QM_PACKAGE}Config.cmake INSTALL_DESTINATION ${QM_CMAKE_DIR})
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(qm_compat SameMinorVersion) # before 1.0 a minor release may break the interface
else()
  set(qm_compat SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${QM_PACKAGE}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY ${qm_compat})
install(FILES ${PROJECT_BINARY_DIR}/${QM_PACKAGE}Config.cmake
  ${PROJECT_BINARY_DIR}/${QM_PACKAGE}ConfigVersion.cmake DESTINATION ${QM_CMAKE_DIR})

# pkg-config file, written at install time so that its prefix is the one
# installed into (cmake --install --prefix, or the package's /usr).
foreach(d IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${d}}")
    set(QM_PC_${d} "${CMAKE_INSTALL_${d}}")
  else()
    set(QM_PC_${d} "\${prefix}/${CMAKE_INSTALL_${d}}")
  endif()
endforeach()
set(QM_PC_VERSION ${PROJECT_VERSION})
set(QM_PC_DESCRIPTION "${PROJECT_DESCRIPTION}")
set(QM_PC_PREFIX "@QM_PC_PREFIX@") # filled in at install time
configure_file(${CMAKE_CURRENT_LIST_DIR}/qorvin-mirtal.pc.in
  ${PROJECT_BINARY_DIR}/qorvin-mirtal.pc.in @ONLY)
install(CODE "
  set(pc_dir \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  if(NOT IS_ABSOLUTE \"\${pc_dir}\")
    set(pc_dir \"\${CMAKE_INSTALL_PREFIX}/\${pc_dir}\")
  endif()
  set(pc_file \"\$ENV{DESTDIR}\${pc_dir}/${QM_LIB_NAME}.pc\")
  message(STATUS \"Installing: \${pc_file}\")
  set(QM_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/qorvin-mirtal.pc.in\" \"\${pc_file}\" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/${QM_LIB_NAME}.pc\")
")

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)

# The Debian copyright file: Debian's machine-readable form around the terms
# of LICENSE and of the data licences.
# Text in the form of a field's continuation lines: each indented by a space,
# an empty one written ".".
function(qm_debian_lines out text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE qm_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${qm_licence}")
set(QM_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\nPermission" "Permission" qm_licence "${qm_licence}")
qm_debian_lines(QM_LICENCE_TEXT "${qm_licence}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSES/Unicode.txt qm_licence)
qm_debian_lines(QM_UNICODE_LICENCE_TEXT "${qm_licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/LICENSES/Unicode.txt)

# --- uninstall ------------------------------------------------------------------

# Every install from this tree records the files it wrote, where it wrote them
# (below DESTDIR too); cmake --build <tree> --target uninstall removes them.
# Not CMake's install_manifest.txt: cpack rewrites that one with the package's
# /usr paths, which are not this install's.  This rule comes last, when the
# list of files is complete.
set(QM_INSTALL_RECORD ${PROJECT_BINARY_DIR}/install_record.txt)
install(CODE "
  if(NOT QM_INSTALL_FOR_PACKAGE)
    list(TRANSFORM CMAKE_INSTALL_MANIFEST_FILES PREPEND \"\$ENV{DESTDIR}\" OUTPUT_VARIABLE qm_written)
    list(JOIN qm_written \"\\n\" qm_written)
    file(WRITE \"${QM_INSTALL_RECORD}\" \"\${qm_written}\\n\")
  endif()
")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DQM_INSTALL_RECORD=${QM_INSTALL_RECORD}
    -DQM_OWN_DIRS=${QM_LIB_NAME},${QM_PACKAGE},LICENSES,qorvin_mirtal -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  VERBATIM)
