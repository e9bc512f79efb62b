#include <cstdio>

int main()
{
    std::fputs("vandrel-batch: not built yet\n", stderr);
    return 1;
}
