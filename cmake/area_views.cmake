# Window layer: Xlib for the X11 backend.
find_package(X11 REQUIRED)
target_link_libraries(vxcontrols PUBLIC X11::X11)
target_link_libraries(vxcontrols_shared PUBLIC X11::X11)
