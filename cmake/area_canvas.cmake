# Canvas fonts: FreeType for glyphs, fontconfig to find faces.
pkg_check_modules(VX_CANVAS_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
target_link_libraries(vxcontrols PUBLIC PkgConfig::VX_CANVAS_FONTS)
