// Reference peer for the whole-process comparison: parse a file, pretty-print it with a 2-space indent.
#include <cstdio>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rapidjson-pretty FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 2;
  std::vector<char> text;
  char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.insert(text.end(), chunk, chunk + n);
  std::fclose(f);
  text.push_back('\0');

  rapidjson::Document doc;
  doc.Parse(text.data());
  if (doc.HasParseError()) return 1;
  rapidjson::StringBuffer out;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
  writer.SetIndent(' ', 2);
  doc.Accept(writer);
  std::fwrite(out.GetString(), 1, out.GetSize(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
