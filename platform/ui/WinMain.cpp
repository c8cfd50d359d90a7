/*
 * Hands the process's arguments to AfxWinMain and returns its exit status.
 */
#include "platform/ui/CWinApp.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
