// The PDF reader stand-in for the native tests and the demo. It records, one line each in the
// file named by PACZKI_PDFREADER_LOG ("<pid> <event> <detail>"), what it received and did:
//   arg <n> <text>                 every argument, argv[0] included
//   window none                    a POSIX program has no windows to minimise or close
//   printed <printer> <bytes>      the file after /t went raw to the printer after it (libcups,
//   print-failed <printer> <text>  CUPS_SERVER of the environment)
// and ends at once.
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("PACZKI_PDFREADER_LOG");
  if (!path || !*path) return;
  const std::string text = std::to_string(getpid()) + " " + line + "\n";
  // Several readers may run at once: each line is one appending write.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t n = write(fd, text.data(), text.size());
  static_cast<void>(n);
  close(fd);
}

void Print(const std::string& file, const std::string& printer) {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), "PDF reader stand-in", 0, nullptr);
  if (job == 0 ||
      cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, "label", CUPS_FORMAT_RAW, 1) !=
          HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) != HTTP_STATUS_CONTINUE ||
      cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) != IPP_STATUS_OK) {
    Log("print-failed " + printer + " " + cupsLastErrorString());
    if (job != 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
    return;
  }
  Log("printed " + printer + " " + std::to_string(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) Log("arg " + std::to_string(i) + " " + argv[i]);
  Log("window none");
  for (int i = 1; i + 2 < argc; ++i) {
    if (std::strcmp(argv[i], "/t") == 0) {
      Print(argv[i + 1], argv[i + 2]);
      break;
    }
  }
  return 0;
}
