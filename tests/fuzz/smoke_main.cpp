// The fuzz targets in the normal build, for ctest: every file of each target's corpus (its seeds and
// every input that ever found a fault), then a fixed number of inputs made from them by a seeded
// mutator, so a run is the same run every time. Open-ended, coverage-guided fuzzing is
// scripts/fuzz.sh with libFuzzer.
//   fuzz_smoke [--runs N] [--seed S] [target...]      targets: data remote input store
//
// The input under test is kept in ./fuzz_smoke_<target>.input until it passes, so a crash leaves
// the input that caused it behind.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int FuzzOne_data(const uint8_t* bytes, size_t size);
extern "C" int FuzzOne_remote(const uint8_t* bytes, size_t size);
extern "C" int FuzzOne_input(const uint8_t* bytes, size_t size);
extern "C" int FuzzOne_store(const uint8_t* bytes, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

struct Target {
  std::string_view name;
  int (*run)(const uint8_t*, size_t);
  size_t maxLen;
  bool json;      // text targets get the JSON dictionary and number swaps
  int runsShare;  // per mille of --runs; the store is slow (every save is a durable commit)
};

const Target kTargets[] = {
    {"data", FuzzOne_data, 4096, true, 1000},
    {"remote", FuzzOne_remote, 4096, true, 1000},
    {"input", FuzzOne_input, 4096, true, 1000},
    {"store", FuzzOne_store, 65536, false, 250},
};

Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The libFuzzer dictionary format: one "token" a line, with \\, \" and \xHH escapes.
std::vector<Bytes> ReadDict(const std::filesystem::path& p) {
  std::vector<Bytes> out;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    const auto a = line.find('"');
    const auto b = line.rfind('"');
    if (a == std::string::npos || b <= a) continue;
    Bytes token;
    for (size_t i = a + 1; i < b; ++i) {
      if (line[i] == '\\' && i + 1 < b) {
        if (line[i + 1] == 'x' && i + 3 < b) {
          token.push_back(static_cast<uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(static_cast<uint8_t>(line[++i]));
        }
      } else {
        token.push_back(static_cast<uint8_t>(line[i]));
      }
    }
    if (!token.empty()) out.push_back(std::move(token));
  }
  return out;
}

class Mutator {
 public:
  Mutator(uint64_t seed, const std::vector<Bytes>& corpus, const std::vector<Bytes>& dict, const Target& target)
      : rng_(seed), corpus_(corpus), dict_(dict), target_(target) {}

  Bytes Next() {
    Bytes b = corpus_[Pick(corpus_.size())];
    const size_t steps = 1 + Pick(4);
    for (size_t i = 0; i < steps; ++i) Mutate(b);
    if (b.size() > target_.maxLen) b.resize(target_.maxLen);
    return b;
  }

 private:
  size_t Pick(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }

  void Insert(Bytes& b, const Bytes& what) {
    const auto at = static_cast<std::ptrdiff_t>(Pick(b.size() + 1));
    b.insert(b.begin() + at, what.begin(), what.end());
  }

  void Mutate(Bytes& b) {
    static const uint8_t kInteresting[] = {0x00, 0xFF, 0x7F, 0x80, 0xC0, 0xED, '"', '\n', '\\', '{', '[', '-', '9', '.'};
    static const char* const kNumbers[] = {"0", "-1", "2147483647", "-2147483648", "4294967296", "1e39", "-1e39",
                                           "1e308", "1e-320", "0.5", "NaN", "1e400"};
    const size_t kinds = target_.json ? 8 : 6;
    switch (Pick(kinds)) {
      case 0:  // one bit
        if (!b.empty()) b[Pick(b.size())] ^= static_cast<uint8_t>(1u << Pick(8));
        break;
      case 1:  // one byte to a value parsers treat specially
        if (!b.empty()) b[Pick(b.size())] = kInteresting[Pick(std::size(kInteresting))];
        break;
      case 2: {  // a few random bytes
        Bytes extra(1 + Pick(8));
        for (auto& x : extra) x = static_cast<uint8_t>(rng_());
        Insert(b, extra);
        break;
      }
      case 3:  // a range removed
        if (!b.empty()) {
          const size_t at = Pick(b.size());
          const size_t n = 1 + Pick(std::min<size_t>(b.size() - at, 64));
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case 4:  // a range repeated
        if (!b.empty()) {
          const size_t at = Pick(b.size());
          const size_t n = 1 + Pick(std::min<size_t>(b.size() - at, 64));
          const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
          Insert(b, copy);
        }
        break;
      case 5: {  // the tail of another corpus input
        const Bytes& other = corpus_[Pick(corpus_.size())];
        if (other.empty()) break;
        const size_t cut = Pick(b.size() + 1);
        const size_t from = Pick(other.size());
        b.resize(cut);
        b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
      case 6:  // a dictionary token
        if (!dict_.empty()) Insert(b, dict_[Pick(dict_.size())]);
        break;
      case 7: {  // a number swapped for an extreme one
        std::vector<size_t> starts;
        for (size_t i = 0; i < b.size(); ++i)
          if (b[i] >= '0' && b[i] <= '9' && (i == 0 || b[i - 1] < '0' || b[i - 1] > '9')) starts.push_back(i);
        if (starts.empty()) break;
        const size_t at = starts[Pick(starts.size())];
        size_t end = at;
        while (end < b.size() && b[end] >= '0' && b[end] <= '9') ++end;
        const std::string_view n = kNumbers[Pick(std::size(kNumbers))];
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(end));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), n.begin(), n.end());
        break;
      }
      default: break;
    }
  }

  std::mt19937_64 rng_;
  const std::vector<Bytes>& corpus_;
  const std::vector<Bytes>& dict_;
  const Target& target_;
};

// Keeps the input under test on disk, so whatever kills the process leaves it behind.
class InputKeeper {
 public:
  explicit InputKeeper(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  ~InputKeeper() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputKeeper(const InputKeeper&) = delete;
  InputKeeper& operator=(const InputKeeper&) = delete;
  void Keep(const Bytes& b) {
    if (fd_ < 0) return;
    if (::ftruncate(fd_, 0) != 0) return;
    size_t done = 0;
    while (done < b.size()) {
      const ssize_t n = ::pwrite(fd_, b.data() + done, b.size() - done, static_cast<off_t>(done));
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void Passed() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::filesystem::remove(path_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

int Usage() {
  std::fprintf(stderr, "usage: fuzz_smoke [--runs N] [--seed S] [target...]   targets: data remote input store\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 2000;
  uint64_t seed = 1;
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if ((a == "--runs" || a == "--seed") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || v > 100000000ULL) return Usage();
      if (a == "--runs") runs = static_cast<long>(v);
      else seed = v;
    } else if (a.substr(0, 2) == "--") {
      return Usage();
    } else {
      wanted.emplace_back(a);
    }
  }
  const std::filesystem::path root = STACKMEN_FUZZ_DIR;
  const std::vector<Bytes> dict = ReadDict(root / "json.dict");
  const std::vector<Bytes> none;
  int index = 0;
  for (const Target& t : kTargets) {
    ++index;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), t.name) == wanted.end()) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(root / "corpus" / std::string(t.name)))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // the directory's order is not stable
    std::vector<Bytes> corpus;
    for (const auto& f : files) corpus.push_back(ReadFile(f));
    if (corpus.empty()) {
      std::fprintf(stderr, "fuzz_smoke: %s: the corpus folder is empty\n", std::string(t.name).c_str());
      return 1;
    }
    const std::string keep = "fuzz_smoke_" + std::string(t.name) + ".input";
    std::printf("fuzz_smoke: %s: the input under test is kept in %s until it passes\n", std::string(t.name).c_str(),
                (std::filesystem::current_path() / keep).c_str());
    std::fflush(stdout);
    InputKeeper keeper(keep);
    for (const Bytes& b : corpus) {
      keeper.Keep(b);
      t.run(b.data(), b.size());
    }
    const long mine = runs * t.runsShare / 1000;
    Mutator mutator(seed * 1000003u + static_cast<uint64_t>(index), corpus, t.json ? dict : none, t);
    for (long i = 0; i < mine; ++i) {
      const Bytes b = mutator.Next();
      keeper.Keep(b);
      t.run(b.data(), b.size());
    }
    keeper.Passed();
    std::printf("fuzz_smoke: %s: %zu corpus inputs and %ld new ones passed\n", std::string(t.name).c_str(),
                corpus.size(), mine);
  }
  return 0;
}
