# Two Debian packages from one tree (scripts/package): nimaru-batch, the
# converter (no Qt), and nimaru, the dialog. Library dependencies come from
# dpkg-shlibdeps; the dialog also needs its font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimaru)
set(CPACK_PACKAGE_VENDOR "the Nimaru developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL batch dialog)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NIMARU_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/nimaru/nimaru")

set(CPACK_DEBIAN_BATCH_PACKAGE_NAME nimaru-batch)
# The first line of each description is the package's synopsis.
set(CPACK_DEBIAN_BATCH_DESCRIPTION "convert pictures into two-colour files for print and small displays
nimaru-batch reads BMP, JPEG, PNG, TIFF, GIF, WebP, HEIF and AVIF files, fits
each into a picture with white margins (256 x 256 pixels unless asked for
another size) and cuts it into black and white, byte for byte as the Nimaru
dialog saves it; with an automatic or local threshold or dithering on
request. It writes 1-bit BMP (the default), PBM or PNG files, or for small
displays X BitMaps, C arrays and raw bytes in the layout asked for. It
converts many files at once, from folders, lists or standard input.")
# libpng, libtiff, giflib, libwebp and libheif are loaded when a file of
# their format is first read or written, so dpkg-shlibdeps does not see
# them: the packages that hold the libraries built against are named here,
# for both programs.
set(nimaru_loaded_packages "")
foreach(library "${PNG_LIBRARY_RELEASE}" "${TIFF_LIBRARY_RELEASE}" "${GIF_LIBRARY}" "${NIMARU_WEBP_LIBRARY}"
                "${NIMARU_WEBPDEMUX_LIBRARY}" "${NIMARU_HEIF_LIBRARY}")
    if(library)
        get_filename_component(nimaru_file "${library}" REALPATH)
        execute_process(COMMAND dpkg-query -S "${nimaru_file}" OUTPUT_VARIABLE nimaru_owner
                        ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(nimaru_owner MATCHES "^([^:,]+)")
            list(APPEND nimaru_loaded_packages "${CMAKE_MATCH_1}")
        endif()
    endif()
endforeach()
list(JOIN nimaru_loaded_packages ", " nimaru_loaded_depends)
set(CPACK_DEBIAN_BATCH_PACKAGE_DEPENDS "${nimaru_loaded_depends}")
set(CPACK_DEBIAN_DIALOG_PACKAGE_NAME nimaru)
# The xcb and Wayland platform plugins come in their own package, which the
# Qt libraries only recommend: without it the dialog cannot start. The SVG
# icon engine draws the installed icon sharp at every size. Qt's own texts
# (the file dialog, standard buttons) speak Japanese through its catalogues.
set(CPACK_DEBIAN_DIALOG_PACKAGE_DEPENDS
    "fonts-ipafont-gothic, qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, ${nimaru_loaded_depends}")
set(CPACK_DEBIAN_DIALOG_DESCRIPTION "turn photographs and scans into two-colour files by eye
Nimaru opens a dialog with a queue of pictures and a live black-and-white
preview: set the threshold by eye, save, and go on to the next file. It saves
256 x 256 1-bit BMP files, or for a small display the size and format its
command line asks for. Its texts are in Japanese and English.")
include(CPack)
