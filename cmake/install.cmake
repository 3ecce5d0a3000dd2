# Installation of the two programs, their man pages and the library, and the
# Debian package.  Included once, at the end of the top-level CMakeLists.txt,
# when every target of the tree exists.
#
# The library that other programs link is one library, libqorvin-mirtal, built
# here from the sources of the three static targets of the tree (b2g,
# qorvin_engine, mirtal_engine), as a static archive and as a shared object
# with a soname.  Those three targets stay as they are: the programs and the
# tests link them.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(CheckLinkerFlag)

# The soname's number.  Raise it with every change that breaks the binary
# interface of the shared library (a changed struct, a removed or changed
# entry point), whatever the project's version says.
set(QM_SOVERSION 0)
set(QM_LIB_NAME qorvin-mirtal)
set(QM_PACKAGE QorvinMirtal)
set(QM_INCLUDE_SUBDIR qorvin-mirtal)
set(QM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${QM_PACKAGE})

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

# Appends the sources (as absolute paths), include directories, definitions and
# options of target TGT to the lists named by the other arguments.
function(qm_take_sources tgt srcs_var incs_var defs_var opts_var)
  get_target_property(src_dir ${tgt} SOURCE_DIR)
  get_target_property(bin_dir ${tgt} BINARY_DIR)
  get_target_property(srcs ${tgt} SOURCES)
  set(out ${${srcs_var}})
  foreach(s IN LISTS srcs)
    if(s MATCHES "^\\$<" OR IS_ABSOLUTE "${s}")
      list(APPEND out "${s}")
    elseif(EXISTS "${src_dir}/${s}")
      list(APPEND out "${src_dir}/${s}")
    else() # generated in the target's build directory
      list(APPEND out "${bin_dir}/${s}")
    endif()
  endforeach()
  set(${srcs_var} ${out} PARENT_SCOPE)
  foreach(prop IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(v ${tgt} ${prop})
    if(v)
      if(prop STREQUAL INCLUDE_DIRECTORIES)
        list(APPEND ${incs_var} ${v})
      elseif(prop STREQUAL COMPILE_DEFINITIONS)
        list(APPEND ${defs_var} ${v})
      else()
        list(APPEND ${opts_var} ${v})
      endif()
    endif()
  endforeach()
  set(${incs_var} ${${incs_var}} PARENT_SCOPE)
  set(${defs_var} ${${defs_var}} PARENT_SCOPE)
  set(${opts_var} ${${opts_var}} PARENT_SCOPE)
endfunction()

set(qm_srcs)
set(qm_incs)
set(qm_defs)
set(qm_opts)
foreach(tgt IN ITEMS b2g qorvin_engine mirtal_engine)
  qm_take_sources(${tgt} qm_srcs qm_incs qm_defs qm_opts)
endforeach()
list(REMOVE_DUPLICATES qm_srcs)
list(REMOVE_DUPLICATES qm_incs)

# The objects of each form, position-independent.  The shared object is
# linked with the tree's link-time optimisation, when it is on; the archive's
# objects are compiled without it, since an archive of link-time objects links
# only with the very compiler that made it.
foreach(form IN ITEMS shared static)
  set(obj qm_lib_objects_${form})
  add_library(${obj} OBJECT ${qm_srcs})
  set_target_properties(${obj} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${obj} PRIVATE ${qm_incs} ${PROJECT_BINARY_DIR}/include)
  target_compile_definitions(${obj} PRIVATE ${qm_defs})
  target_compile_options(${obj} PRIVATE ${qm_opts})
  # Sources that a target of the tree generates are made before they are compiled.
  add_dependencies(${obj} b2g qorvin_engine mirtal_engine)
endforeach()
set_target_properties(qm_lib_objects_static PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)

add_library(qm_lib_shared SHARED $<TARGET_OBJECTS:qm_lib_objects_shared>)
add_library(qm_lib_static STATIC $<TARGET_OBJECTS:qm_lib_objects_static>)
set_target_properties(qm_lib_shared PROPERTIES
  OUTPUT_NAME ${QM_LIB_NAME} EXPORT_NAME qorvin_mirtal
  VERSION ${PROJECT_VERSION} SOVERSION ${QM_SOVERSION})
set_target_properties(qm_lib_static PROPERTIES
  OUTPUT_NAME ${QM_LIB_NAME} EXPORT_NAME qorvin_mirtal_static)
foreach(lib IN ITEMS qm_lib_shared qm_lib_static)
  target_include_directories(${lib} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include;${PROJECT_BINARY_DIR}/include>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${QM_INCLUDE_SUBDIR}>")
endforeach()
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

install(TARGETS qorvin mirtal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${qm_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QM_LIB_NAME})
install(TARGETS qm_lib_shared qm_lib_static EXPORT ${QM_PACKAGE}Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${QM_INCLUDE_SUBDIR})
install(FILES ${QM_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${QM_INCLUDE_SUBDIR})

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
  configure_file(\"${PROJECT_BINARY_DIR}/qorvin-mirtal.pc.in\" \"\${pc_file}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_file}\")
")

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
