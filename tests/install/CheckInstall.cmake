# Installs the build into a temporary folder and checks that every file a
# desktop expects is where it belongs.
set(dest "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${dest}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${dest}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/nimaru bin/nimaru-batch share/applications/io.github.nimaru.Nimaru.desktop
          share/icons/hicolor/scalable/apps/nimaru.svg share/man/man1/nimaru-batch.1.gz share/man/man1/nimaru.1.gz
          share/metainfo/io.github.nimaru.Nimaru.metainfo.xml share/locale/en/LC_MESSAGES/nimaru.mo
          share/locale/ja/LC_MESSAGES/nimaru.mo share/locale/ja/LC_MESSAGES/nimaru-batch.mo
          share/doc/nimaru/copyright share/doc/nimaru-batch/copyright)
    if(NOT EXISTS "${dest}/${f}")
        message(FATAL_ERROR "missing after install: ${f}")
    endif()
endforeach()
file(READ "${dest}/share/applications/io.github.nimaru.Nimaru.desktop" entry)
# StartupWMClass is the class part of the window's WM_CLASS, which Qt takes
# from the program's name, so that a dock ties the window to the entry.
# The MIME types are the whole line: those of the formats the dialog reads.
foreach(line "Exec=nimaru %F"
             "MimeType=image/bmp;image/x-bmp;image/x-ms-bmp;image/jpeg;image/png;image/tiff;image/gif;image/webp;image/heic;image/heif;image/avif;\n"
             "Icon=nimaru"
             "StartupWMClass=nimaru")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "desktop entry lacks: ${line}")
    endif()
endforeach()
# The installed program finds its catalogue beside its prefix.
execute_process(COMMAND env LANG=en_US.UTF-8 LANGUAGE=en "${dest}/bin/nimaru" --bogus
                ERROR_VARIABLE said RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "nimaru --bogus: ${rc}")
endif()
# The installed programs speak Japanese from their own catalogues, with
# nothing but the installed tree to find them in: no build path is compiled
# in, and the converter installed alone (its package) finds its own.
foreach(program nimaru nimaru-batch)
    file(STRINGS "${dest}/bin/${program}" built REGEX "${BUILD_DIR}/locale")
    if(built)
        message(FATAL_ERROR "${program} holds a path of the build tree: ${built}")
    endif()
endforeach()
set(alone "${BUILD_DIR}/install-check-batch")
file(REMOVE_RECURSE "${alone}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${alone}" --component batch
                RESULT_VARIABLE rc OUTPUT_QUIET)
foreach(prefix "${dest}" "${alone}")
    execute_process(COMMAND env -u NIMARU_LOCALEDIR -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8
                            "${prefix}/bin/nimaru-batch" missing.jpg
                    ERROR_VARIABLE said RESULT_VARIABLE rc)
    if(NOT said MATCHES "開けません")
        message(FATAL_ERROR "${prefix}/bin/nimaru-batch speaks no Japanese: ${said}")
    endif()
endforeach()
execute_process(COMMAND env -u NIMARU_LOCALEDIR -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ja_JP.UTF-8
                        "${dest}/bin/nimaru" --bogus
                ERROR_VARIABLE said RESULT_VARIABLE rc)
if(NOT said MATCHES "認識できないオプション")
    message(FATAL_ERROR "the installed nimaru speaks no Japanese: ${said}")
endif()
file(REMOVE_RECURSE "${alone}")
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net "${dest}/share/metainfo/io.github.nimaru.Nimaru.metainfo.xml"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "appstreamcli validate: ${out}")
    endif()
endif()
# Both packages depend on the packages of the libraries loaded when a file
# first needs them, which dpkg-shlibdeps cannot see.
include("${BUILD_DIR}/CPackConfig.cmake")
foreach(library libpng16.so.16 libtiff.so.6 libgif.so.7 libwebp.so.7 libwebpdemux.so.2 libheif.so.1)
    execute_process(COMMAND sh -c "dpkg-query -S \"$(readlink -f \"$(ldconfig -p | sed -n 's/^\t${library} .* => //p' | head -n 1)\")\""
                    OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT owner MATCHES "^([^:,]+)")
        message(FATAL_ERROR "no package holds ${library}")
    endif()
    foreach(depends "${CPACK_DEBIAN_BATCH_PACKAGE_DEPENDS}" "${CPACK_DEBIAN_DIALOG_PACKAGE_DEPENDS}")
        string(FIND ", ${depends}," ", ${CMAKE_MATCH_1}," at)
        if(at EQUAL -1)
            message(FATAL_ERROR "a package's Depends (${depends}) lacks ${CMAKE_MATCH_1}, which holds ${library}")
        endif()
    endforeach()
endforeach()
# Each line of a package's description fits lintian's 80 columns with the
# space that starts it in the package.
foreach(description "${CPACK_DEBIAN_BATCH_DESCRIPTION}" "${CPACK_DEBIAN_DIALOG_DESCRIPTION}")
    string(REPLACE ";" "," description "${description}")
    string(REPLACE "\n" ";" lines "${description}")
    foreach(line IN LISTS lines)
        string(LENGTH " ${line}" length)
        if(length GREATER 80)
            message(FATAL_ERROR "a package's description has a line of ${length} columns, past lintian's 80: ${line}")
        endif()
    endforeach()
endforeach()
file(REMOVE_RECURSE "${dest}")
