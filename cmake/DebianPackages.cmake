# Debian packages from the build tree: `cpack -G DEB` in the build directory
# writes one package per install component.
#   libkyraxlibrary1     the shared library, its error dictionary, the udev rule
#   libkyraxlibrary-dev  headers, CMake package and pkg-config file
#   kyrax-tools          kyrax, kyrax-sim and the graphical tools
#   python3-kyrax        the kyrax Python module
# The dependencies on Debian's own libraries are named here rather than found
# by dpkg-shlibdeps, which cannot see the library these packages ship.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kyraxlibrary)
set(CPACK_PACKAGE_VENDOR "KyraxLibrary")
set(CPACK_PACKAGE_CONTACT "KyraxLibrary maintainers <kyraxlibrary@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver library for networks of digital gauging modules")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(TARGET kyrax_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(kyrax_runtime_package "libkyraxlibrary${PROJECT_VERSION_MAJOR}")
set(kyrax_exact_runtime "${kyrax_runtime_package} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${kyrax_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6, libxml2, libftdi1-2, libbluetooth3")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "KyraxLibrary shared library\n The driver library for networks of digital gauging modules, with its error dictionary and the udev rule for the USB interface module.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkyraxlibrary-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${kyrax_exact_runtime}")
set(CPACK_COMPONENT_DEV_DESCRIPTION "KyraxLibrary development files\n Headers, CMake package and pkg-config file for building against KyraxLibrary.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kyrax-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
  "${kyrax_exact_runtime}, libxml2, libqt5widgets5, libqt5dbus5, libqt5bluetooth5")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "KyraxLibrary tools\n kyrax (command line), kyrax-sim (device simulator) and KyraxRegistration.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kyrax)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${kyrax_exact_runtime}, python3 (>= 3.11), python3 (<< 3.12), python3-numpy")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "KyraxLibrary for Python\n The kyrax module: networks, modules and collections, dynamic results as numpy arrays.")

include(CPack)
