// The sanitizer build of the database suites, which run with the driver manager's pool on: the
// driver manager keeps pooled connections open to the end of the process by design, so the text
// converters it opened for them are still held when LeakSanitizer looks, and it keeps a few bytes
// of each pooled connection the server dropped. The other native suites, which do not pool, still
// see every allocation of the driver manager.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:iconv_open\nleak:__gconv_lookup_cache\nleak:libodbc.so\n";
}
