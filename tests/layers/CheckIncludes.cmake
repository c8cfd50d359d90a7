# Each layer includes only what it may: no file outside platform/ui reaches
# its private headers (the ones that hold Qt types), and no layer below the
# desktop part includes Qt or the desktop part at all (but for the text
# pictures of image/, a target of their own, which need fonts).
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(failures "")
foreach(file ${sources})
    if(file MATCHES "^build" OR file MATCHES "^\\.")
        continue()
    endif()
    file(READ ${SOURCE_DIR}/${file} text)
    if(NOT file MATCHES "^platform/ui/" AND text MATCHES "#include \"[^\"]*private/")
        string(APPEND failures "${file} includes a private header of platform/ui\n")
    endif()
    if(file MATCHES "^(platform/core|image|imagefile|binarize|batch|util|version)/" AND
       NOT file STREQUAL "image/CImageText.cpp")
        if(text MATCHES "#include <Q" OR text MATCHES "#include \"platform/ui/")
            string(APPEND failures "${file} is below the desktop layer but includes it or Qt\n")
        endif()
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
