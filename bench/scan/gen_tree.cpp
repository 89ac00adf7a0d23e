// Generates the scan benchmark's tree: DIRS folders in a 10-way tree under
// ROOT and FILES sparse files spread over them, names and sizes from a fixed
// seed, so every run and every machine gets the same tree. Sizes are set
// with a truncate, so the tree costs inodes, not disk space.
//   vt-bench-gen-tree ROOT FILES DIRS
// Prints the totals a scan must find: "files=F dirs=D bytes=B" (D without
// the root).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSeed = 20261213;
constexpr std::size_t kFanout = 10;
constexpr std::array<const char*, 8> kExtensions{"txt", "jpg", "log", "tar.gz", "o", "json", "mp4", "dat"};

// Mostly small files with a long tail, like a real home folder: 2^(0..24) bytes.
std::uint64_t next_size(std::mt19937_64& rng) {
  const int exponent = static_cast<int>(rng() % 25);
  return rng() % ((std::uint64_t{1} << exponent) + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vt-bench-gen-tree ROOT FILES DIRS\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::size_t files = std::strtoull(argv[2], nullptr, 10);
  const std::size_t dirs = std::max<std::size_t>(1, std::strtoull(argv[3], nullptr, 10));
  std::mt19937_64 rng(kSeed);
  std::vector<fs::path> folders;
  folders.reserve(dirs + 1);
  folders.push_back(root);
  fs::create_directories(root);
  for (std::size_t i = 1; i <= dirs; ++i) {
    folders.push_back(folders[(i - 1) / kFanout] / std::string("d").append(std::to_string(i)));
    fs::create_directory(folders.back());
  }
  std::uint64_t bytes = 0;
  for (std::size_t j = 0; j < files; ++j) {
    const fs::path& folder = folders[1 + rng() % dirs];
    const fs::path file =
        folder / std::string("f").append(std::to_string(j)).append(".").append(kExtensions[rng() % kExtensions.size()]);
    const std::uint64_t size = next_size(rng);
    std::ofstream(file, std::ios::binary).close();
    if (size > 0) fs::resize_file(file, size);
    bytes += size;
  }
  std::printf("files=%zu dirs=%zu bytes=%llu\n", files, dirs, static_cast<unsigned long long>(bytes));
  return 0;
}
