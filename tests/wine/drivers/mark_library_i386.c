/* A 32-bit Linux library whose loading leaves a mark, for the i386 unixODBC behind Wine's odbc32:
 * its constructor appends "loaded" to the file PACZKI_MARK_FILE names. Built by clang with no C
 * library headers (the machine has the i386 C library but not its headers), so the few calls it
 * needs are declared here and the open flags written as their Linux values. */
extern char* getenv(const char*);
extern int open(const char*, int, ...);
extern long write(int, const void*, unsigned long);
extern int close(int);
__attribute__((constructor)) static void mark(void) {
  const char* f = getenv("PACZKI_MARK_FILE");
  if (!f) return;
  int fd = open(f, 01 | 0100 | 02000, 0644); /* O_WRONLY | O_CREAT | O_APPEND */
  if (fd < 0) return;
  write(fd, "loaded\n", 7);
  close(fd);
}
