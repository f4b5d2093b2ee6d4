// The shared libraries are made of the static libraries' objects; CMake needs one source.
