// A stand-in for a game: a program that just runs until it is ended.
#include <windows.h>

int main() {
    Sleep(INFINITE);
    return 0;
}
