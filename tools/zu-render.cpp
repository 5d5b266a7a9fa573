// Exits at once with status 0, since main's end returns zero implicitly.
int main(){}
