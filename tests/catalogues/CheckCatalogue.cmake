# Every message that the converter's sources pass through Tr() has a
# translation in the Japanese catalogue: xgettext gathers them, msgcmp
# compares (an untranslated or missing message fails).
# The reasons a file is not read are worded once for both programs, in imagefile/.
file(GLOB sources ${SOURCE_DIR}/batch/*.cpp ${SOURCE_DIR}/batch/*.h ${SOURCE_DIR}/imagefile/Refusals.cpp)
set(pot ${CMAKE_CURRENT_BINARY_DIR}/nimaru-batch-check.pot)
execute_process(COMMAND xgettext -C --from-code=UTF-8 -k -kTr -o ${pot} ${sources} RESULT_VARIABLE gathered)
if(NOT gathered EQUAL 0)
    message(FATAL_ERROR "xgettext failed")
endif()
execute_process(COMMAND msgcmp ${SOURCE_DIR}/po/batch/ja.po ${pot} RESULT_VARIABLE compared ERROR_VARIABLE said)
string(REGEX REPLACE "[^\n]*warning: this message is not used\n" "" said "${said}")
if(NOT compared EQUAL 0)
    message(FATAL_ERROR "po/batch/ja.po lacks messages of the converter:\n${said}")
endif()
