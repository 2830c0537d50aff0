# Installation and the Debian package: `cmake --install` puts the programs in bin/, the window's
# launcher and icon in share/; scripts/package.sh builds the .deb with CPack.
include(GNUInstallDirs)

# An installed program keeps its settings and log in the per-user folders; the folder this build
# installs its programs to counts as installed even outside the system prefixes (~/.local/bin).
set_property(SOURCE common/app_dirs.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             VELTOSDK_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")

install(TARGETS VeltoSDKHelper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET veltosdk)
    install(TARGETS veltosdk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET VeltoSDK_Stavro)
    install(TARGETS VeltoSDK_Stavro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES packaging/veltosdk-stavro.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES packaging/veltosdk-stavro.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()
# Debian's documentation folder is named after the package.
set(VELTOSDK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/veltosdk)
install(FILES README.md DESTINATION ${VELTOSDK_DOCDIR})
install(FILES examples/DemoSDK.ini DESTINATION ${VELTOSDK_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltosdk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR VeltoSDK)
set(CPACK_PACKAGE_CONTACT "VeltoSDK developers <veltosdk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "applies SDK configurations to Delphi / RAD Studio projects")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "VeltoSDK wires vendor SDKs into Delphi / RAD Studio FireMonkey mobile apps: deploy rules, "
       "Android manifest entries, jars and aars, iOS plist keys, frameworks and linker options. "
       "It contains the window VeltoSDK_Stavro, the R.jar generator VeltoSDKHelper and the "
       "command-line tool veltosdk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Dependencies from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The R.jar road runs aapt and the JDK the IDE's settings name; without them the rest works.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "aapt, default-jdk-headless")
include(CPack)
