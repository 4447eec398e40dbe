// A program whose only purpose is the icon in its resources.
int main() { return 0; }
