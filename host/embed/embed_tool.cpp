// Build tool: compresses every file under a folder with Brotli (quality 11) and
// writes a perfect-hash table source plus the blob it links in with .incbin,
// so that a large client build does not turn into a giant array literal.
//   noralux-embed INPUT_DIR OUT_CPP OUT_BIN FUNCTION_NAME
#include <brotli/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "core/assets/asset_table.hpp"

namespace fs = std::filesystem;
using noralux::assets::asset_hash;

namespace {

struct File {
  std::string key;
  std::vector<std::uint8_t> compressed;
  std::uint32_t offset = 0;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0)
    size = input.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), input.data(), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// Hash-and-displace: buckets of about four keys, largest first, each given the
// first seed that puts all its keys into free slots.
std::vector<std::uint32_t> build_displacements(const std::vector<File>& files,
                                               std::vector<int>& slot_of_file) {
  const std::size_t n = files.size();
  const std::size_t bucket_count = std::max<std::size_t>(1, (n + 3) / 4);
  std::vector<std::vector<int>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    buckets[asset_hash(files[i].key, 0) % bucket_count].push_back(static_cast<int>(i));
  }
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<std::uint32_t> displacements(bucket_count, 1);
  std::vector<bool> taken(n, false);
  slot_of_file.assign(n, -1);
  for (std::size_t b : order) {
    if (buckets[b].empty())
      continue;
    for (std::uint32_t seed = 1;; ++seed) {
      std::vector<std::size_t> slots;
      bool fits = true;
      for (int file : buckets[b]) {
        const std::size_t slot = asset_hash(files[file].key, seed) % n;
        if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
          fits = false;
          break;
        }
        slots.push_back(slot);
      }
      if (!fits)
        continue;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        taken[slots[i]] = true;
        slot_of_file[buckets[b][i]] = static_cast<int>(slots[i]);
      }
      displacements[b] = seed;
      break;
    }
  }
  return displacements;
}

std::string cpp_string_literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      const char* digits = "01234567";
      out += '\\';
      out += digits[(c >> 6) & 7];
      out += digits[(c >> 3) & 7];
      out += digits[c & 7];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: noralux-embed INPUT_DIR OUT_CPP OUT_BIN FUNCTION_NAME\n";
    return 2;
  }
  const fs::path input = argv[1];
  const fs::path out_cpp = argv[2];
  const fs::path out_bin = argv[3];
  const std::string function = argv[4];

  std::vector<File> files;
  if (fs::is_directory(input)) {
    for (const auto& item : fs::recursive_directory_iterator(input)) {
      if (!item.is_regular_file())
        continue;
      File file;
      file.key = "/" + fs::relative(item.path(), input).generic_string();
      file.compressed = compress(read_file(item.path()));
      files.push_back(std::move(file));
    }
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.key < b.key; });

  std::ofstream bin(out_bin, std::ios::binary | std::ios::trunc);
  std::uint32_t offset = 0;
  for (auto& file : files) {
    file.offset = offset;
    bin.write(reinterpret_cast<const char*>(file.compressed.data()),
              static_cast<std::streamsize>(file.compressed.size()));
    offset += static_cast<std::uint32_t>(file.compressed.size());
  }
  if (offset == 0)
    bin.put('\0');  // .incbin of an empty file still needs a symbol
  bin.close();

  std::vector<int> slot_of_file;
  const auto displacements = build_displacements(files, slot_of_file);
  std::vector<const File*> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    by_slot[slot_of_file[i]] = &files[i];

  const std::string symbol = "noralux_blob_" + function;
  std::ofstream cpp(out_cpp, std::ios::trunc);
  const std::string incbin = ".section .rodata\n.balign 16\n.global " + symbol + "\n" + symbol +
                             ":\n.incbin \"" + fs::absolute(out_bin).generic_string() +
                             "\"\n.previous\n";
  cpp << "// Generated by noralux-embed from " << input.generic_string() << ". Do not edit.\n"
      << "#include <cstdint>\n\n#include \"core/assets/asset_table.hpp\"\n\n"
      << "__asm__(" << cpp_string_literal(incbin) << ");\n"
      << "extern \"C\" const std::uint8_t " << symbol << "[];\n\n"
      << "namespace noralux::assets {\nnamespace {\n"
      << "constexpr AssetEntry kEntries[] = {\n";
  for (const File* file : by_slot) {
    cpp << "    {" << cpp_string_literal(file->key) << ", " << file->offset << "u, "
        << file->compressed.size() << "u},\n";
  }
  if (files.empty())
    cpp << "    {\"\", 0u, 0u},\n";
  cpp << "};\nconstexpr std::uint32_t kDisplacements[] = {";
  for (auto d : displacements)
    cpp << d << "u, ";
  cpp << "};\n}  // namespace\n\n"
      << "const AssetTable& " << function << "() {\n"
      << "  static const AssetTable table{std::span<const AssetEntry>(kEntries, " << files.size()
      << "), kDisplacements, std::span<const std::uint8_t>(" << symbol << ", " << offset
      << ")};\n  return table;\n}\n}  // namespace noralux::assets\n";
  std::cout << "embedded " << files.size() << " files, " << offset << " bytes compressed\n";
  return 0;
}
