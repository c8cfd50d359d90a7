/*
 * Fills the version record by position, so values must follow member order.
 */
#include "version/VersionInfo.h"

const VersionInfo kVersionInfo = {
    {1, 0, 0, 1},           {1, 0, 0, 1}, "1, 0, 0, 1",       "1, 0, 0, 1", "041104B0",
    "Nimaru MFC ｱﾌﾟﾘｹｰｼｮﾝ", "Nimaru",     "Nimaru ｱﾌﾟﾘｹｰｼｮﾝ", "",
};
