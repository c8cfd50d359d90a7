# Install rules shared by the two packages: manual pages compressed as Debian
# wants them, and each package's copyright and changelog.
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

# A manual page, compressed reproducibly (-n: no name or time stamp).
function(nimaru_install_man_page page component)
    get_filename_component(name ${page} NAME)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${gz}
        DEPENDS ${page} VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# share/doc/PACKAGE: the licence as its copyright file, and a changelog.
function(nimaru_install_doc package component)
    set(dir ${PROJECT_BINARY_DIR}/doc/${package})
    file(MAKE_DIRECTORY ${dir})
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
    file(WRITE ${dir}/copyright
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: Nimaru\n\nFiles: *\nCopyright: 2026 the Nimaru developers\nLicense: Expat\n")
    string(REGEX REPLACE "\n\n" "\n .\n" body "${licence}")
    string(REGEX REPLACE "\n([^ ])" "\n \\1" body "${body}")
    file(APPEND ${dir}/copyright " ${body}")
    file(WRITE ${dir}/changelog
         "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
         "  * Release ${PROJECT_VERSION}.\n\n"
         " -- ${NIMARU_MAINTAINER}  Mon, 14 Dec 2026 12:00:00 +0000\n")
    execute_process(COMMAND ${GZIP} -9nf ${dir}/changelog)
    install(FILES ${dir}/copyright ${dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            COMPONENT ${component})
endfunction()
