// How fast the font name reader and the listing are, each against a yardstick:
//
// - parseFont against FreeType opening the same fonts from memory and fetching the
//   same two names (FT_New_Memory_Face + FT_Get_Sfnt_Name), over every font of
//   Debian's DejaVu, Liberation and Noto packages, held in memory;
// - listFonts over 500 real font files spread over the four library folders,
//   against merely reading the same files (the I/O floor).
//
// After the runs it prints the two ratios that matter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "fonts/font_names.h"
#include "fonts/library.h"
#include "platform/fake.h"
#include "shell/app.h"
#include "text/utf.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFontFolders[] = {"/usr/share/fonts/truetype/dejavu",
                                        "/usr/share/fonts/truetype/liberation",
                                        "/usr/share/fonts/truetype/noto"};
constexpr int kListingFiles = 500;

std::vector<fs::path> corpusPaths() {
  std::vector<fs::path> paths;
  for (const char* folder : kFontFolders) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".ttf" || ext == ".otf") paths.push_back(e.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> fonts = [] {
    std::vector<std::string> out;
    for (const fs::path& p : corpusPaths()) out.push_back(*ts::readWholeFile(p.string()));
    return out;
  }();
  return fonts;
}

void BM_ParseFont(benchmark::State& state) {
  const auto& fonts = corpus();
  for (auto _ : state) {
    for (const std::string& font : fonts) {
      auto names = ts::parseFont(font);
      benchmark::DoNotOptimize(names);
    }
  }
  state.counters["fonts"] = static_cast<double>(fonts.size());
}
BENCHMARK(BM_ParseFont)->Name("parseFont/corpus")->Unit(benchmark::kMicrosecond);

// The same choice as the reader (Windows English first, then any Unicode or
// Windows record, then the rest; blank records left aside for brevity) and the same
// result: UTF-8 text.
void BM_FreeType(benchmark::State& state) {
  const auto& fonts = corpus();
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return state.SkipWithError("FT_Init_FreeType failed");
  for (auto _ : state) {
    for (const std::string& font : fonts) {
      FT_Face face;
      if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()),
                             static_cast<FT_Long>(font.size()), 0, &face) != 0) {
        continue;
      }
      std::string names[2];
      int best[2] = {0, 0};
      const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
      for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        if (name.name_id != 1 && name.name_id != 4) continue;
        const int slot = name.name_id == 1 ? 0 : 1;
        const bool utf16 = name.platform_id == 0 || name.platform_id == 3;
        const int rank = name.platform_id == 3 && name.language_id == 0x409 ? 3 : utf16 ? 2 : 1;
        if (rank <= best[slot]) continue;
        best[slot] = rank;
        if (utf16) {
          std::u16string units;
          for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) {
            units += static_cast<char16_t>(name.string[k] << 8 | name.string[k + 1]);
          }
          names[slot] = ts::fromUtf16(units);
        } else {
          names[slot].assign(reinterpret_cast<const char*>(name.string), name.string_len);
        }
      }
      benchmark::DoNotOptimize(names);
      FT_Done_Face(face);
    }
  }
  FT_Done_FreeType(library);
  state.counters["fonts"] = static_cast<double>(fonts.size());
}
BENCHMARK(BM_FreeType)->Name("FreeType/corpus")->Unit(benchmark::kMicrosecond);

// 500 copies of the corpus fonts spread round-robin over the four library folders
// of a temporary tree, and an app whose fake platform points at them.
struct listingTree {
  fs::path root;
  std::vector<std::string> files;  // in listing order
  ts::fakePlatform fake;
  std::unique_ptr<ts::app> app;

  listingTree() {
    std::string pattern = (fs::temp_directory_path() / "typeswap-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fake.env["ProgramData"] = (root / "ProgramData").string();
    fake.env["USERPROFILE"] = (root / "home").string();
    fake.exePath = (root / "tools" / "TypeSwap.exe").string();
    const fs::path folders[] = {root / "ProgramData/TypeSwap/fonts", root / "home/Downloads",
                                root / "tools", root / "home/Desktop"};
    for (const fs::path& f : folders) fs::create_directories(f);
    const auto sources = corpusPaths();
    std::vector<std::string> perFolder[4];
    for (int i = 0; i < kListingFiles; ++i) {
      const fs::path& source = sources[i % sources.size()];
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "%03d-", i);
      const fs::path target = folders[i % 4] / (prefix + source.filename().string());
      fs::copy_file(source, target);
      perFolder[i % 4].push_back(target.string());
    }
    for (auto& list : perFolder) {
      std::sort(list.begin(), list.end());
      files.insert(files.end(), list.begin(), list.end());
    }
    app = std::make_unique<ts::app>(fake);
  }
  ~listingTree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

listingTree& tree() {
  static listingTree t;
  return t;
}

void BM_ListFonts(benchmark::State& state) {
  listingTree& t = tree();
  std::size_t listed = 0;
  for (auto _ : state) listed = ts::listFonts(*t.app).size();
  state.counters["files"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListFonts)->Name("listFonts/500")->Unit(benchmark::kMillisecond);

// The floor: open, size and read each file whole into one buffer, close; the
// fewest system calls that read a file. readFiles makes the buffer afresh for every
// pass, as one listing makes its own; readFiles/keptBuffer keeps it from pass to
// pass, already faulted in: a stricter floor than any single listing can reach.
void readFiles(benchmark::State& state, bool keepBuffer) {
  listingTree& t = tree();
  std::vector<char> kept;
  for (auto _ : state) {
    std::vector<char> fresh;
    std::vector<char>& buffer = keepBuffer ? kept : fresh;
    for (const std::string& path : t.files) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      struct stat info;
      ::fstat(fd, &info);
      if (buffer.size() < static_cast<std::size_t>(info.st_size)) buffer.resize(info.st_size);
      benchmark::DoNotOptimize(::read(fd, buffer.data(), info.st_size));
      ::close(fd);
    }
  }
  state.counters["files"] = static_cast<double>(t.files.size());
}
void BM_ReadFiles(benchmark::State& state) { readFiles(state, false); }
void BM_ReadFilesKeptBuffer(benchmark::State& state) { readFiles(state, true); }
BENCHMARK(BM_ReadFiles)->Name("readFiles/500")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFilesKeptBuffer)->Name("readFiles/500/keptBuffer")->Unit(benchmark::kMillisecond);

// Console output as usual, and the real time per iteration of each benchmark kept
// for the ratios: the median when repetitions were asked for, else the one run.
class ratioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !medians_.count(run.run_name.str()))) {
        times_[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
      if (median) medians_.insert(run.run_name.str());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    const auto line = [&](const char* what, const char* top, const char* bottom, const char* target) {
      const auto a = times_.find(top), b = times_.find(bottom);
      if (a == times_.end() || b == times_.end()) return;
      std::printf("%-36s real %6.2fx   cpu %6.2fx   (target %s)\n", what,
                  a->second.first / b->second.first, a->second.second / b->second.second, target);
    };
    std::printf("\n");
    line("FreeType / parseFont", "FreeType/corpus", "parseFont/corpus", ">= 20x");
    line("listFonts / readFiles", "listFonts/500", "readFiles/500", "<= 1.25x");
    line("listFonts / readFiles (kept buffer)", "listFonts/500", "readFiles/500/keptBuffer",
         "<= 1.25x");
  }

 private:
  std::map<std::string, std::pair<double, double>> times_;  // real, cpu
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
