/* A small program with a symbol table, for install -s. */
#include <stdio.h>

static int answer(void)
{
    return 42;
}

int main(void)
{
    printf("sample %d\n", answer());
    return 0;
}
