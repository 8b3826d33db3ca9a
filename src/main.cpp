// Placeholder entry point until start-up lands.
int wmain(int, wchar_t**) { return 0; }
