// Reference peer for the whole-process comparison: read a file with one read, parse it to a
// document with the default flags, and stream it pretty-printed with a 2-space indent to standard
// output through a 64 KiB write buffer.
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rapidjson-pretty FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 2;
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return 2;
  const size_t size = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> text(new char[size + 1]);
  if (std::fread(text.get(), 1, size, f) != size) return 2;
  std::fclose(f);
  text[size] = '\0';

  rapidjson::Document doc;
  doc.Parse(text.get(), size);
  if (doc.HasParseError()) return 1;
  static char buffer[64 << 10];
  rapidjson::FileWriteStream out(stdout, buffer, sizeof buffer);
  rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(out);
  writer.SetIndent(' ', 2);
  doc.Accept(writer);
  out.Put('\n');
  out.Flush();
  return 0;
}
