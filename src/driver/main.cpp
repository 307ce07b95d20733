// Program entry: the real front door lands with the command-line subsystem.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: binsift [options] <file>\n");
        return 0;
    }
    return 0;
}
