// Build-time packer: a folder of web assets into a C++ source that defines
// one compiled-in asset table.
//
//   pack_assets --input DIR --output FILE.cpp --function NAME
//
// Every regular file under DIR becomes one entry keyed by its path from DIR
// with "/" in front and between folders ("/index.html", "/start/lottie.json"),
// compressed whole as one Brotli stream (quality 11, window 2^22). Entries are
// sorted by key in byte order so the program can look keys up by bisection.
// The output defines `const vemora::AssetTable& NAME()` in namespace vemora
// and is rewritten only when its text changes, so an unchanged UI build does
// not recompile anything. Runs once per build, single-threaded.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

struct Options {
  fs::path input;
  fs::path output;
  std::string function;
};

struct PackedFile {
  std::string key;
  std::vector<std::uint8_t> compressed;
  std::size_t original_size;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "pack_assets: " << message << "\n";
  std::exit(1);
}

bool is_identifier(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--input") options.input = argv[i + 1];
    else if (flag == "--output") options.output = argv[i + 1];
    else if (flag == "--function") options.function = argv[i + 1];
    else fail("unknown option " + std::string(flag));
  }
  if (argc % 2 == 0 || options.input.empty() || options.output.empty() || options.function.empty()) {
    fail("usage: pack_assets --input DIR --output FILE.cpp --function NAME");
  }
  if (!is_identifier(options.function)) fail("not a C++ identifier: " + options.function);
  return options;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The streaming encoder, so that every stream (an empty file's included)
// declares the same 2^22 window in its header.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes, const fs::path& path) {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr || !BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, kQuality) ||
      !BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, kWindowBits)) {
    fail("cannot set up the encoder for " + path.string());
  }
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  std::size_t available_in = bytes.size();
  const std::uint8_t* next_in = bytes.data();
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();
  const bool ok = BrotliEncoderCompressStream(state, BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                              &next_out, nullptr) &&
                  BrotliEncoderIsFinished(state);
  BrotliEncoderDestroyInstance(state);
  if (!ok) fail("compression failed for " + path.string());
  out.resize(out.size() - available_out);
  return out;
}

// "/" + the path from the root with "/" separators; none for a path that
// cannot be a key (a folder name with a backslash would be ambiguous).
std::optional<std::string> key_for(const fs::path& root, const fs::path& file) {
  std::string key;
  for (const auto& part : fs::relative(file, root)) {
    const std::string name = part.generic_string();
    if (name.find('\\') != std::string::npos) return std::nullopt;
    key += "/" + name;
  }
  return key;
}

std::vector<PackedFile> pack_folder(const fs::path& root) {
  if (!fs::is_directory(root)) fail("no such folder: " + root.string());
  std::vector<PackedFile> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    const auto key = key_for(root, item.path());
    if (!key) fail("file name cannot be a key: " + item.path().string());
    const auto bytes = read_file(item.path());
    files.push_back({*key, compress(bytes, item.path()), bytes.size()});
  }
  std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) { return a.key < b.key; });
  if (files.empty()) fail("nothing to pack in " + root.string());
  return files;
}

// A C++ string literal of arbitrary bytes: printable ASCII as itself, the
// rest as octal escapes (never ambiguous with a following digit: always three).
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void write_bytes(std::ostringstream& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << '\n';
}

std::string generate_source(const std::vector<PackedFile>& files, const std::string& function) {
  std::ostringstream out;
  out << "// Generated by tools/pack_assets at build time; do not edit.\n"
         "#include <cstdint>\n\n"
         "#include \"config/asset_table.h\"\n\n"
         "namespace vemora {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// entry " << i << ": " << files[i].original_size << " bytes packed into " << files[i].compressed.size()
        << "\n";
    out << "constexpr std::uint8_t kData" << i << "[] = {";
    write_bytes(out, files[i].compressed);
    out << "};\n\n";
  }
  out << "constexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "    {" << string_literal(files[i].key) << ", kData" << i << ", sizeof kData" << i << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "const AssetTable& " << function << "() {\n"
      << "  static constexpr AssetTable table{kEntries};\n"
      << "  return table;\n}\n\n}  // namespace vemora\n";
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path)) {
    const auto old = read_file(path);
    if (std::string(old.begin(), old.end()) == text) return;
  }
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  try {
    const auto files = pack_folder(options.input);
    write_if_changed(options.output, generate_source(files, options.function));
  } catch (const fs::filesystem_error& error) {
    fail(error.what());
  }
  return 0;
}
