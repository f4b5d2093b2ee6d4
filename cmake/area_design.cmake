# The design-time plug-in vxdesign: src/design is not part of the run-time
# library. Its objects are compiled once and linked twice: into the plug-in
# (over the shared run-time library, loaded by a designer with dlopen) and
# into a static library for programs that link the static run-time library
# (the vexora tool's form command, the tests).
find_package(nlohmann_json 3 REQUIRED)
get_target_property(VX_RUNTIME_SOURCES vxcontrols SOURCES)
list(FILTER VX_RUNTIME_SOURCES EXCLUDE REGEX "/src/design/")
set_property(TARGET vxcontrols PROPERTY SOURCES ${VX_RUNTIME_SOURCES})

file(GLOB VX_DESIGN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/design/*.cpp)
add_library(vxdesign_objects OBJECT ${VX_DESIGN_SOURCES})
target_compile_options(vxdesign_objects PRIVATE ${VX_WARN})
target_include_directories(vxdesign_objects PRIVATE ${VX_BUILD_INCLUDES})
target_link_libraries(vxdesign_objects PRIVATE nlohmann_json::nlohmann_json)
add_dependencies(vxdesign_objects vxcontrols)

add_library(vxdesign MODULE $<TARGET_OBJECTS:vxdesign_objects>)
target_link_libraries(vxdesign PRIVATE vxcontrols_shared)
target_link_options(vxdesign PRIVATE -Wl,--version-script=${VX_EXPORT_MAP} -Wl,--no-undefined)
set_target_properties(vxdesign PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINK_DEPENDS ${VX_EXPORT_MAP})

add_library(vxdesign_static STATIC $<TARGET_OBJECTS:vxdesign_objects>)
target_link_libraries(vxdesign_static PUBLIC vxcontrols)

# A designer stand-in for the tests: linked against the shared run-time
# library only, it loads the plug-in as a designer does.
if(VX_TESTS)
  add_executable(vx_design_host ${CMAKE_SOURCE_DIR}/tests/data/design/DesignHost.cpp)
  target_compile_options(vx_design_host PRIVATE ${VX_WARN})
  target_link_libraries(vx_design_host PRIVATE vxcontrols_shared ${CMAKE_DL_LIBS})
  set_target_properties(vx_design_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# The tool and the design tests are made after this file is read.
function(vx_design_link)
  target_link_libraries(vexora PRIVATE vxdesign_static)
  if(TARGET bench_design)
    target_link_libraries(bench_design PRIVATE vxdesign_static)
  endif()
  if(TARGET test_design)
    target_link_libraries(test_design PRIVATE vxdesign_static)
    add_dependencies(test_design vxdesign vx_design_host)
    target_compile_definitions(test_design PRIVATE VX_DESIGN_PLUGIN="$<TARGET_FILE:vxdesign>"
                               VX_DESIGN_HOST="$<TARGET_FILE:vx_design_host>")
  endif()
endfunction()
cmake_language(DEFER CALL vx_design_link)

# Installed as a plug-in beside the library, finding it one folder up.
include(GNUInstallDirs)
set_target_properties(vxdesign PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS vxdesign LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vexora)
