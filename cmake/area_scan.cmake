# Scanning: libsane is loaded at run time (only its header is needed here).
# The tests load a stand-in source manager library the way a real one is
# loaded; it is built with the library so that test_io finds it.
add_library(vx_test_twaindsm SHARED ${CMAKE_SOURCE_DIR}/tests/data/scan/TestDsm.cpp)
target_compile_options(vx_test_twaindsm PRIVATE ${VX_WARN} -fvisibility=hidden)
set_target_properties(vx_test_twaindsm PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(vxcontrols vx_test_twaindsm)
