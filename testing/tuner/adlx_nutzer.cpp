// A stand-in for a tool that uses only ADLX: holds amdadlx64.dll loaded (in
// capitals, as some tools spell it, and as the loader then lists it) until
// it is ended.
#include <windows.h>

#include <cstdio>

int main() {
    if (LoadLibraryW(L"AMDADLX64.DLL") == nullptr) {
        std::fprintf(stderr, "amdadlx64.dll nicht ladbar (Fehler %lu)\n", GetLastError());
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}
