# `cmake --build <folder> --target package`: imagevcl_<version>_<arch>.deb of what
# `cmake --install` puts in place, under /usr. Its libraries are found from the binaries
# and the modules by dpkg-shlibdeps; what the program opens by name at run time (Qt's
# image plug-ins, the CMYK profile, the certificates, the window's font) is declared
# here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME imagevcl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "ImageVCL maintainers <maintainers@users.noreply.c-seed-69410f1e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast picture viewer")
# The long description, after the summary: CPack indents its lines and marks the empty
# one as Debian's control files want.
set(CPACK_PACKAGE_DESCRIPTION "ImageVCL shows one picture at a time in six view modes, zooms it and puts it
on a background colour of your choice. Pictures come from the command line
(files, whole folders in natural name order, web addresses), the file
manager, drag and drop and the clipboard.

It shows PNG, JPEG, WebP, TGA, GIF, BMP, TIFF, ICO, the portable any-maps,
XBM, XPM, ICNS, MNG, AVIF, HEIC and JPEG XL pictures, in the colours their
profiles describe, converted to the display's.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# TIFF, ICNS, MNG, WBMP through Qt's plug-ins, which no binary links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
# The CMYK profile for CMYK JPEGs that name none, the system's certificates for
# https, and the face that stands in for the window's MS Sans Serif: each works
# without, a little worse.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgs-common, ca-certificates, fonts-wine")
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The copyright and the changelog where Debian keeps them, the changelog compressed
# as its tools compress it (no name or time stamp in the gzip header).
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/resources/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog)
add_custom_target(imagevcl_changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${changelog}
  DESTINATION share/doc/imagevcl)

include(CPack)
