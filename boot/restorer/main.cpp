// mbrundo on the DOS machine: the layer's options name the disk and
// diskette images.
#include "system.h"

#include "dos.h"

int main(int argc, char **argv)
{
    return dos::run(argc, argv, mbrundo);
}
