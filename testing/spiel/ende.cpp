// A program that ends at once with exit code 3: a new version that crashes on start.
int main() {
    return 3;
}
